// The bare baseline of the list-report budgets: every text line of prepared pages drawn with plain
// QPainter calls on a page at 96 dpi, nothing else.
#pragma once

#include "reports/engine/prepared.h"

#include <QFont>
#include <QImage>
#include <QPainter>

namespace bench {

inline void BareDraw(const rpt::PreparedReport& r) {
    const double s = 96 / 25.4;
    const QSizeF size = r.pages.first().size * s;
    QImage img(qRound(size.width()), qRound(size.height()), QImage::Format_RGB32);
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(qRound(9 * 25.4 / 72 * s));
    for (const rpt::PreparedPage& page : r.pages) {
        img.fill(Qt::white);
        QPainter p(&img);
        p.setFont(f);
        for (const rpt::PreparedItem& it : page.items)
            if (it.kind == rpt::PreparedItem::Text)
                p.drawText(QRectF(it.rect.x() * s, it.rect.y() * s, it.rect.width() * s, it.rect.height() * s),
                           Qt::AlignLeft | Qt::AlignVCenter, it.text);
    }
}

} // namespace bench
