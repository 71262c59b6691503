// Placement of the demo picture inside the live panel.
#pragma once

#include <QRect>
#include <QSize>

// A picture wider (taller) than the panel is cut to the panel's width (height) at 0; a narrower
// (shorter) one keeps its own size and is centred.
QRect DemoImageGeometry(QSize panel, QSize picture);
