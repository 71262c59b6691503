/*
 * Finds the memos whose text would shrink or overflow when filled with one invented examination.
 * SampleContext answers the expressions from a fixed table of values, SampleFitter expands each
 * memo with it and tests the text against the memo's box, and SampleOverflowNote words the result
 * for display. The fitter keeps its measurements in m_cache between calls, so after an edit only
 * memos with a new text, font, wrapping or box size are measured again.
 */
#include "reports/designer/sampledata.h"

#include "reports/engine/report.h"

#include <QDateTime>

namespace rpt {

namespace {

// A fixed moment instead of the clock: expanded dates stay the same from one refresh to the next,
// and so do the cache keys made from them.
const QDateTime& sampleTime() {
    static const QDateTime t(QDate(2026, 12, 1), QTime(9, 30));
    return t;
}

// One examination with values of the length real ones reach: a four-character name, a department
// with its campus, findings of a few sentences.
const QHash<QString, QVariant>& sampleValues() {
    // Built on the first call and shared from then on; nothing changes the table afterwards.
    static const QHash<QString, QVariant> values = [] {
        QHash<QString, QVariant> v;
        auto put = [&v](const char* field, const QVariant& value) {
            // Keys are stored in lower case to match the lookup in SampleFieldValue: "HP" is kept
            // as "hp", and a template asking for "Hp" finds it.
            v.insert(QString::fromUtf8(field).toLower(), value);
        };
        put("姓名", QStringLiteral("欧阳明华"));
        put("性别", QStringLiteral("男"));
        put("年龄", 56);
        put("年龄单位", QStringLiteral("岁"));
        put("身高", 172);
        put("体重", 68);
        put("电话", QStringLiteral("13912345678"));
        put("身份证", QStringLiteral("320102197003150017"));
        put("单位", QStringLiteral("江东市第二机床厂"));
        put("职业", QStringLiteral("工程师"));
        put("地址", QStringLiteral("江东市玄武区北京东路 71 号 3 栋 502 室"));
        put("劳保号", QStringLiteral("YB3201020017"));
        put("卡号", QStringLiteral("6217001234567890"));
        put("档案号", QStringLiteral("W2026120001"));
        put("病历号", QStringLiteral("BL20261201"));
        put("门诊号", QStringLiteral("MZ2026120135"));
        put("住院号", QStringLiteral("ZY2026004512"));
        put("初/复诊", QStringLiteral("初诊"));
        put("病区号", QStringLiteral("消化二病区"));
        put("床位号", QStringLiteral("12"));
        put("医技号", QStringLiteral("YJ20261201"));
        put("体检号", QStringLiteral("TJ20261201"));
        put("收费类型", QStringLiteral("医保"));
        put("检查收费", 480.0);
        put("仪器型号", QStringLiteral("EG-2990i"));
        put("送检科室", QStringLiteral("消化内科（东院区）内镜中心第二病区"));
        put("送检医生", QStringLiteral("司马文杰"));
        put("科室", QStringLiteral("内镜中心"));
        put("检查类型", QStringLiteral("胃镜"));
        put("检查方法", QStringLiteral("无痛胃镜"));
        put("检查医生", QStringLiteral("上官雨晴"));
        put("实习医生", QStringLiteral("林小东"));
        put("主管医师", QStringLiteral("诸葛建国"));
        put("打印者", QStringLiteral("上官雨晴"));
        put("病人来源", QStringLiteral("住院"));
        put("检查日期", sampleTime());
        put("病史", QStringLiteral("反复上腹部隐痛三年，加重伴反酸一月"));
        put("主诉", QStringLiteral("上腹痛伴反酸一月"));
        put("临床诊断", QStringLiteral("慢性胃炎？消化性溃疡待排"));
        put("术前诊断", QStringLiteral("慢性胃炎"));
        put("术前用药", QStringLiteral("盐酸达克罗宁胶浆 10 ml 口服"));
        put("检查部位", QStringLiteral("食管、贲门、胃底、胃体、胃角、胃窦、幽门、十二指肠球部及降部"));
        put("内镜所见",
            QStringLiteral("食管：黏膜光滑，血管纹理清晰，齿状线清楚。贲门：开闭良好，黏膜无糜烂。"
                           "胃底：黏液湖清，量中等。胃体：黏膜充血水肿，皱襞走行自然。"
                           "胃角：形态正常，黏膜光滑。胃窦：黏膜红白相间，以红为主，散在片状糜烂，"
                           "前壁见一约 0.6 cm×0.8 cm 溃疡，底覆白苔，周边黏膜充血水肿，于此处活检 2 块。"
                           "幽门：圆形，开闭良好。十二指肠：球部及降部未见异常。"));
        put("镜下诊断", QStringLiteral("1. 慢性非萎缩性胃炎伴糜烂\n2. 胃窦溃疡（A1 期）"));
        put("活检部位", QStringLiteral("胃窦前壁"));
        put("病理号", QStringLiteral("P2026-08812"));
        put("病理诊断", QStringLiteral("（胃窦）黏膜慢性炎，轻度活动，局灶肠上皮化生"));
        put("手术病理", QStringLiteral("（胃窦）黏膜慢性炎"));
        put("HP", QStringLiteral("阳性"));
        put("医生建议", QStringLiteral("1. 抗幽门螺杆菌治疗，疗程结束后一月复查呼气试验；"
                                       "2. 八周后复查胃镜；3. 忌辛辣刺激饮食，戒烟酒。"));
        put("治疗", QStringLiteral("内镜下活检"));
        put("化验", QStringLiteral("快速尿素酶试验"));
        put("手术者", QStringLiteral("上官雨晴"));
        put("麻醉师", QStringLiteral("欧阳慧"));
        put("洗手护士", QStringLiteral("陈静"));
        put("记录者", QStringLiteral("陈静"));
        put("助手", QStringLiteral("林小东"));
        put("是否送检", true);
        // The picture captions of a report page.
        const char* sites[] = {"食管中段", "齿状线",   "贲门",     "胃底",     "胃体上部", "胃体下部",
                               "胃角",     "胃窦前壁", "胃窦后壁", "幽门",     "十二指肠球部",
                               "十二指肠降部", "胃窦溃疡近景", "活检部位", "胃体小弯", "胃底倒镜"};
        // The bound must equal the number of captions in sites. Captions are numbered from 1, so
        // sites[0] goes to 文字标图1 and sites[15] to 文字标图16. These names have no letter case, so they
        // can skip the lowering done in put.
        for (int i = 0; i < 16; ++i)
            v.insert(QStringLiteral("文字标图%1").arg(i + 1), QString::fromUtf8(sites[i]));
        return v;
    }();
    return values;
}

// Holds everything the fit depends on: text, font family and size, the bold, italic and wrap
// flags, and the box size. Bold, upright and wrapped gives the flags "101". The position is left
// out, so moving a memo reuses its result. Anything new that affects FitMemoText has to be added
// here, or stale results come back.
QString fitKey(const QString& text, const ReportObject& o) {
    return QStringLiteral("%1\x1f%2\x1f%3\x1f%4%5%6\x1f%7\x1f%8")
        .arg(text, o.font.family)
        .arg(o.font.size)
        .arg(int(o.font.bold))
        .arg(int(o.font.italic))
        .arg(int(o.wordWrap))
        .arg(o.rect.width(), 0, 'g', 10)
        .arg(o.rect.height(), 0, 'g', 10);
}

} // namespace

// found is written on every call and must not be null. An unknown field gives false and an invalid
// QVariant.
QVariant SampleFieldValue(const QString& field, bool* found) {
    const auto& values = sampleValues();
    const auto it = values.constFind(field.toLower());
    *found = it != values.constEnd();
    return *found ? *it : QVariant();
}

ExprContext SampleContext() {
    ExprContext c;
    c.now = sampleTime();
    c.page = 1;
    c.totalPagesMarker = QStringLiteral("2");
    // The data set name is ignored here and in rowCount: each data set offers the same sample
    // fields and counts as having one row.
    c.field = [](const QString&, const QString& field, bool* found) { return SampleFieldValue(field, found); };
    c.rowCount = [](const QString&) { return 1; };
    return c;
}

// Checks the memos of one page and returns those that need attention, in band and object order.
// Each result carries the band and object index, so it is valid only until bands or objects are
// added, removed or reordered.
QList<SampleOverflow> SampleFitter::overflows(const ReportPage& page) {
    const ExprContext ctx = SampleContext();
    QList<SampleOverflow> out;
    for (int b = 0; b < int(page.bands.size()); ++b) {
        const ReportBand& band = page.bands[b];
        // Page headers and footers keep their height; in other bands a text that still does not
        // fit is reported as making the band higher.
        const bool bandGrows = band.type != BandType::PageHeader && band.type != BandType::PageFooter;
        for (int i = 0; i < int(band.objects.size()); ++i) {
            const ReportObject& o = band.objects[i];
            if (o.kind != ObjectKind::Memo || o.stretch)
                continue;
            const QString text = ExpandText(o.text, ctx);
            const QString key = fitKey(text, o);
            auto it = m_cache.constFind(key);
            if (it == m_cache.constEnd()) {
                // The whole cache is dropped on the first miss after it passes 20000 entries. That
                // invalidates the iterator, which the insert below sets again.
                if (m_cache.size() > 20000) // a long session of typing
                    m_cache.clear();
                const MemoFit fit = FitMemoText(text, o.font, MemoTextBox(o.rect), o.wordWrap);
                it = m_cache.insert(key, {fit.font.size, fit.fits});
            }
            const auto [size, fits] = *it;
            // Only a text that fits at its full size is passed over; the small tolerance absorbs
            // rounding. With a 10.5 point font, a fit at 10.5 is skipped and a fit at 9 is
            // reported, while a text that does not fit is reported at whatever size.
            if (fits && size >= o.font.size - 1e-6)
                continue;
            out << SampleOverflow{{b, i}, text, size, fits, !fits && bandGrows};
        }
    }
    return out;
}

// fits is tested first because grows has a meaning only for a text that does not fit. A fit at 9
// points reads "缩至 9 磅"; otherwise the note names the smallest size tried and whether the band
// grows or the text is cut off.
QString SampleOverflowNote(const SampleOverflow& o) {
    if (o.fits)
        return QStringLiteral("缩至 %1 磅").arg(o.size);
    const QString floor = QStringLiteral("%1 磅仍放不下").arg(kMinFitFontSize);
    return floor + (o.grows ? QStringLiteral(", 区域加高") : QStringLiteral(", 打印时截断"));
}

} // namespace rpt
