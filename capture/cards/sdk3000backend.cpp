// Card 1: the SDK3000 card, connected at the main window's creation.
#include "capture/cards/sdk3000backend.h"

std::unique_ptr<CardBackEnd> MakeSdk3000BackEnd(const CaptureSettings& s, QWidget* panel) {
    return std::make_unique<Sdk3000BackEnd>(s, panel);
}
