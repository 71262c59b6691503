/*
 * Turns a grid sheet into XML and back, and saves it as a file or a picture. Reading goes through
 * Reader::read(), which checks the root and version, collects sizes, cells and merges from the
 * whole document, and only then builds the sheet, so a broken file leaves the caller's sheet as it
 * was. WriteGridXml() writes the same elements and leaves out values that equal the defaults. The
 * names, value words and ranges in the two halves have to change together.
 */
#include "reports/grid/gridfile.h"

#include "core/wholefile.h"
#include "reports/grid/gridrender.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace gridsheet {

namespace {

const QString kRoot = QStringLiteral("scopedesk-grid");
// Files larger than this are no grid sheet of ours.
constexpr qint64 kMaxFileSize = 32 * 1024 * 1024;

// Gives two words, horizontal then vertical, as parseAlign() expects them. Flags with no match
// fall to left and middle, so AlignRight alone becomes "right middle".
QString alignText(Qt::Alignment a) {
    const QString h = a & Qt::AlignHCenter ? QStringLiteral("center")
                      : a & Qt::AlignRight ? QStringLiteral("right")
                                           : QStringLiteral("left");
    const QString v = a & Qt::AlignTop      ? QStringLiteral("top")
                      : a & Qt::AlignBottom ? QStringLiteral("bottom")
                                            : QStringLiteral("middle");
    return h + QLatin1Char(' ') + v;
}

// Needs exactly two known words in that order: "center top" is read, while "top center" and
// "center" are refused. *out is written only on success.
bool parseAlign(const QString& text, Qt::Alignment* out) {
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return false;
    Qt::Alignment a;
    if (parts[0] == QLatin1String("left"))
        a |= Qt::AlignLeft;
    else if (parts[0] == QLatin1String("center"))
        a |= Qt::AlignHCenter;
    else if (parts[0] == QLatin1String("right"))
        a |= Qt::AlignRight;
    else
        return false;
    if (parts[1] == QLatin1String("top"))
        a |= Qt::AlignTop;
    else if (parts[1] == QLatin1String("middle"))
        a |= Qt::AlignVCenter;
    else if (parts[1] == QLatin1String("bottom"))
        a |= Qt::AlignBottom;
    else
        return false;
    *out = a;
    return true;
}

class Reader {
public:
    Reader(const QByteArray& bytes, const QString& file) : m_xml(bytes), m_file(file) {}

    bool read(GridSheet* out, QString* error) {
        if (!readRoot(error))
            return false;
        QList<int> widths, heights;
        struct Placed {
            int row, column;
            Cell cell;
        };
        QList<Placed> cells;
        QList<QRect> merges;
        // The sections may come in any order and more than once, since nothing is applied to a
        // sheet until all are read; repeated columns or rows add to the same lists.
        while (m_xml.readNextStartElement()) {
            const QStringView name = m_xml.name();
            if (name == QLatin1String("columns") || name == QLatin1String("rows")) {
                // name is a view into the reader's own data and is good only until the next read,
                // so the choice is kept in a bool for the inner loop.
                const bool columns = name == QLatin1String("columns");
                QList<int>& list = columns ? widths : heights;
                while (m_xml.readNextStartElement()) {
                    if (m_xml.name() != (columns ? QLatin1String("column") : QLatin1String("row")))
                        return broken(error, QStringLiteral("未知元素 ") + m_xml.name().toString());
                    int v = 0;
                    const QXmlStreamAttributes a = m_xml.attributes();
                    if (!intAttr(a, columns ? "width" : "height", kMinExtent, kMaxExtent, &v))
                        return broken(error, QStringLiteral("宽度或高度无效"));
                    list.append(v);
                    // Moves to the end tag of this element; without it the next
                    // readNextStartElement() would meet that end tag and end the loop after one
                    // entry.
                    m_xml.skipCurrentElement();
                }
            } else if (name == QLatin1String("cells")) {
                while (m_xml.readNextStartElement()) {
                    if (m_xml.name() != QLatin1String("cell"))
                        return broken(error, QStringLiteral("未知元素 ") + m_xml.name().toString());
                    Placed p{};
                    // One copy of the attributes per element: a large file has hundreds of thousands.
                    const QXmlStreamAttributes a = m_xml.attributes();
                    if (!intAttr(a, "row", 0, kMaxRows - 1, &p.row) || !intAttr(a, "col", 0, kMaxColumns - 1, &p.column))
                        return broken(error, QStringLiteral("单元格位置无效"));
                    if (!readStyle(a, &p.cell.style))
                        return broken(error, QStringLiteral("单元格格式无效"));
                    // Reads up to the cell's end tag, so no skip is needed here. A child element
                    // inside the text is an error, which the hasError() test after the loops
                    // reports.
                    p.cell.text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
                    cells.append(p);
                }
            } else if (name == QLatin1String("merges")) {
                while (m_xml.readNextStartElement()) {
                    if (m_xml.name() != QLatin1String("merge"))
                        return broken(error, QStringLiteral("未知元素 ") + m_xml.name().toString());
                    int r = 0, c = 0, rs = 0, cs = 0;
                    const QXmlStreamAttributes a = m_xml.attributes();
                    if (!intAttr(a, "row", 0, kMaxRows - 1, &r) || !intAttr(a, "col", 0, kMaxColumns - 1, &c) ||
                        !intAttr(a, "rows", 1, kMaxRows, &rs) || !intAttr(a, "cols", 1, kMaxColumns, &cs))
                        return broken(error, QStringLiteral("合并区域无效"));
                    // QRect takes x, y, width and height, so the column comes first. Row 2, col 1,
                    // rows 3, cols 2 covers rows 2 to 4 and columns 1 to 2.
                    merges.append(QRect(c, r, cs, rs));
                    m_xml.skipCurrentElement();
                }
            } else {
                // A later version of this format may add elements; version 1 knows them all.
                return broken(error, QStringLiteral("未知元素 ") + name.toString());
            }
        }
        // readNextStartElement() gives false both at the end of an element and on a parse error,
        // so a cut-off file ends the loops quietly and is caught here.
        if (m_xml.hasError())
            return broken(error, m_xml.errorString());
        // The loop above stops at the root's end tag. Reading on to the end finds errors behind
        // it, such as a second root element.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.hasError())
                return broken(error, m_xml.errorString());
        }
        // An emptied sheet is saved without rows and columns; a sheet never has only one of them.
        if (widths.isEmpty() != heights.isEmpty() || widths.size() > kMaxColumns || heights.size() > kMaxRows)
            return broken(error, QStringLiteral("行数或列数无效"));
        // The size comes from the counts of column and row entries. Of two cells with the same
        // position, the later one is set last and wins.
        GridSheet sheet(int(heights.size()), int(widths.size()));
        for (int c = 0; c < widths.size(); ++c)
            sheet.setColumnWidth(c, widths[c]);
        for (int r = 0; r < heights.size(); ++r)
            sheet.setRowHeight(r, heights[r]);
        for (const Placed& p : cells) {
            if (!sheet.contains(p.row, p.column))
                return broken(error, QStringLiteral("单元格在表格之外"));
            sheet.setStyle(p.row, p.column, p.cell.style);
            sheet.setText(p.row, p.column, p.cell.text);
        }
        // Each area is checked over its own cells only, against the areas placed before it: merged
        // areas never overlap, so the whole file costs one look at each cell.
        for (const QRect& m : merges) {
            // Row and column are at least 0 and the spans at least 1, so testing the last corner
            // is enough. On 10 rows, row 8 with rows 3 ends at 8 + 3 - 1 = 10, which is past the
            // last row, 9.
            if (!sheet.contains(m.bottom(), m.right()))
                return broken(error, QStringLiteral("合并区域无效"));
            for (int r = m.top(); r <= m.bottom(); ++r)
                for (int c = m.left(); c <= m.right(); ++c) {
                    if (sheet.isCovered(r, c) || sheet.areaAt(r, c).size() != QSize(1, 1))
                        return broken(error, QStringLiteral("合并区域无效"));
                    // Texts inside a merged area other than its first cell would be dropped silently.
                    if ((r != m.top() || c != m.left()) && !sheet.cell(r, c).text.isEmpty())
                        return broken(error, QStringLiteral("合并区域内有文字"));
                }
            if (!sheet.merge(m))
                return broken(error, QStringLiteral("合并区域无效"));
        }
        *out = sheet;
        return true;
    }

private:
    // A missing or unreadable version counts as damage, while one above kFormatVersion gets a
    // message of its own, because such a file may be sound but written for a newer reader.
    bool readRoot(QString* error) {
        if (!m_xml.readNextStartElement() || m_xml.name() != kRoot) {
            if (error)
                *error = m_file + QStringLiteral(" 不是表格文件");
            return false;
        }
        bool ok = false;
        const int version = m_xml.attributes().value(QLatin1String("version")).toInt(&ok);
        if (!ok || version < 1)
            return broken(error, QStringLiteral("没有版本"));
        if (version > kFormatVersion) {
            if (error)
                *error = QStringLiteral("表格文件版本过新: ") + m_file;
            return false;
        }
        return true;
    }

    // A missing attribute reads as empty text, which toInt() refuses, so this also makes the
    // attribute required. Callers with an optional one test hasAttribute() first.
    static bool intAttr(const QXmlStreamAttributes& a, const char* name, int min, int max, int* out) {
        bool ok = false;
        const int v = a.value(QLatin1String(name)).toInt(&ok);
        if (!ok || v < min || v > max)
            return false;
        *out = v;
        return true;
    }

    // A missing attribute keeps the default already in *s, matching what WriteGridXml() leaves
    // out. A size, alignment, border or flag value that cannot be used fails the cell and with it
    // the file.
    static bool readStyle(const QXmlStreamAttributes& a, CellStyle* s) {
        auto flag = [&](const char* name, bool* out) {
            const QStringView v = a.value(QLatin1String(name));
            // An empty value counts as absent here, since value() gives an empty view for both.
            if (v.isEmpty())
                return true;
            if (v != QLatin1String("0") && v != QLatin1String("1"))
                return false;
            *out = v == QLatin1String("1");
            return true;
        };
        s->family = a.value(QLatin1String("font")).toString();
        if (a.hasAttribute(QLatin1String("size"))) {
            bool ok = false;
            s->pointSize = a.value(QLatin1String("size")).toDouble(&ok);
            if (!ok || s->pointSize < 4 || s->pointSize > 200)
                return false;
        }
        if (a.hasAttribute(QLatin1String("align")) && !parseAlign(a.value(QLatin1String("align")).toString(), &s->align))
            return false;
        if (a.hasAttribute(QLatin1String("borders")) && !intAttr(a, "borders", 0, BorderAll, &s->borders))
            return false;
        return flag("bold", &s->bold) && flag("italic", &s->italic) && flag("locked", &s->locked);
    }

    // Always returns false, so that callers can return its result directly. For the checks made
    // after parsing, the line given is where the reader stopped.
    bool broken(QString* error, const QString& why) {
        if (error)
            *error = QStringLiteral("表格文件已损坏: %1 (第%2行: %3)").arg(m_file).arg(m_xml.lineNumber()).arg(why);
        return false;
    }

    QXmlStreamReader m_xml;
    QString m_file;
};

bool readFile(const QString& file, GridSheet* sheet, QString* error) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法读取文件 %1: %2").arg(file, f.errorString());
        return false;
    }
    // Tested before readAll(), so that an oversized file is not taken into memory.
    if (f.size() > kMaxFileSize) {
        if (error)
            *error = file + QStringLiteral(" 不是表格文件");
        return false;
    }
    return ReadGridXml(f.readAll(), file, sheet, error);
}

} // namespace

QByteArray WriteGridXml(const GridSheet& sheet) {
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(kRoot);
    w.writeAttribute(QStringLiteral("version"), QString::number(kFormatVersion));
    w.writeStartElement(QStringLiteral("columns"));
    // One entry is written per column and row whatever its size, because their number is what
    // tells the reader how large the sheet is; a sheet with none gives two empty lists, read back
    // as 0 by 0.
    for (int c = 0; c < sheet.columnCount(); ++c) {
        w.writeEmptyElement(QStringLiteral("column"));
        w.writeAttribute(QStringLiteral("width"), QString::number(sheet.columnWidth(c)));
    }
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("rows"));
    for (int r = 0; r < sheet.rowCount(); ++r) {
        w.writeEmptyElement(QStringLiteral("row"));
        w.writeAttribute(QStringLiteral("height"), QString::number(sheet.rowHeight(r)));
    }
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("cells"));
    // An omitted value is read back as the default of CellStyle, so changing those defaults would
    // change how existing files look.
    const CellStyle plain;
    for (int r = 0; r < sheet.rowCount(); ++r)
        for (int c = 0; c < sheet.columnCount(); ++c) {
            const Cell& cell = sheet.cell(r, c);
            // Cells covered by a merged area are written like the others, and the reader refuses a
            // text in one, so the sheet must hold no text there.
            if (cell.isDefault())
                continue;
            const CellStyle& s = cell.style;
            w.writeStartElement(QStringLiteral("cell"));
            w.writeAttribute(QStringLiteral("row"), QString::number(r));
            w.writeAttribute(QStringLiteral("col"), QString::number(c));
            if (!s.family.isEmpty())
                w.writeAttribute(QStringLiteral("font"), s.family);
            if (s.pointSize != plain.pointSize)
                w.writeAttribute(QStringLiteral("size"), QString::number(s.pointSize));
            if (s.bold)
                w.writeAttribute(QStringLiteral("bold"), QStringLiteral("1"));
            if (s.italic)
                w.writeAttribute(QStringLiteral("italic"), QStringLiteral("1"));
            if (s.align != plain.align)
                w.writeAttribute(QStringLiteral("align"), alignText(s.align));
            if (s.borders)
                w.writeAttribute(QStringLiteral("borders"), QString::number(s.borders));
            if (s.locked)
                w.writeAttribute(QStringLiteral("locked"), QStringLiteral("1"));
            w.writeCharacters(cell.text);
            w.writeEndElement();
        }
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("merges"));
    for (const QRect& m : sheet.merges()) {
        w.writeEmptyElement(QStringLiteral("merge"));
        w.writeAttribute(QStringLiteral("row"), QString::number(m.y()));
        w.writeAttribute(QStringLiteral("col"), QString::number(m.x()));
        w.writeAttribute(QStringLiteral("rows"), QString::number(m.height()));
        w.writeAttribute(QStringLiteral("cols"), QString::number(m.width()));
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return bytes;
}

// Applies the size limit before ReadWholeFile() loads anything. A missing file has size 0 and so
// passes on to ReadWholeFile(); an oversized one leaves empty bytes and a fresh stamp.
bool ReadGridFile(const QString& file, QByteArray* bytes, FileStamp* stamp, QString* error) {
    if (QFileInfo(file).size() > kMaxFileSize) {
        bytes->clear();
        *stamp = FileStamp();
        if (error)
            *error = file + QStringLiteral(" 不是表格文件");
        return false;
    }
    return ReadWholeFile(file, bytes, stamp, error);
}

bool ReadGridXml(const QByteArray& bytes, const QString& file, GridSheet* out, QString* error) {
    return Reader(bytes, file).read(out, error);
}

bool OpenTemplate(const QString& file, GridSheet* sheet, QString* error) {
    return readFile(file, sheet, error);
}

bool LoadXml(const QString& file, GridSheet* sheet, QString* error) {
    return readFile(file, sheet, error);
}

// Takes no stamp, unlike GridDocument::save(), so nothing here tests whether the file changed
// since it was read.
bool SaveXml(const QString& file, const GridSheet& sheet, QString* error) {
    return SaveWholeFile(file, WriteGridXml(sheet), error);
}

bool SavePicture(const QString& file, const GridSheet& sheet, QString* error) {
    return SaveWholeImage(file, RenderGridPicture(sheet), "JPG", kPictureQuality, error);
}

} // namespace gridsheet
