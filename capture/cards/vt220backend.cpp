// Card 0: the VT220 board.
#include "capture/cards/vt220backend.h"

std::unique_ptr<CardBackEnd> MakeVt220BackEnd(const CaptureSettings& s, QWidget* panel) {
    return std::make_unique<Vt220BackEnd>(s, panel);
}
