// The page editor's view of one prepared page: the page becomes a one-band template whose objects
// are the page's items (text lines as memos, pictures, lines, rectangles as frames) at their places,
// so the designer edits it; the edited template becomes a prepared page again.
#pragma once

#include "reports/engine/model.h"
#include "reports/engine/prepared.h"

namespace rpt {

Template PageToTemplate(const PreparedPage& page);
PreparedPage TemplateToPage(const Template& t);
// Replaces page index of report with page; false when there is no such page.
bool ReplacePage(PreparedReport& report, int index, PreparedPage page);

} // namespace rpt
