// Card 4: the VT133 board, opened at the first showing.
#include "capture/cards/vt133backend.h"

std::unique_ptr<CardBackEnd> MakeVt133BackEnd(const CaptureSettings& s, QWidget* panel) {
    return std::make_unique<Vt133BackEnd>(s, panel);
}
