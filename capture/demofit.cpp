/*
 * Places the demo picture axis by axis: 640 pixels start at 80 in a room of 800.
 */
#include "capture/demofit.h"

QRect DemoImageGeometry(QSize panel, QSize picture) {
    auto axis = [](int room, int natural, int& pos, int& len) {
        len = room < natural ? room : natural;
        pos = len < room ? (room - len) / 2 : 0;
    };
    int x, w, y, h;
    axis(panel.width(), picture.width(), x, w);
    axis(panel.height(), picture.height(), y, h);
    return QRect(x, y, w, h);
}
