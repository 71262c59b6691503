// What the pathology list asks of the report output: its print view laid out through one of its two
// templates, and the report designer on those templates. The list lives with the patients, the
// print and the designer with the reports; the main window installs the implementation, until then
// a host that does nothing and says so stands in.
#pragma once

#include <QString>

class QWidget;

class PathologyPrintHost {
public:
    virtual ~PathologyPrintHost() = default;
    // Lays the pathology list out through the template file in the print view and shows the view
    // modal above owner. False with *error when the template cannot be read or laid out; nothing is
    // shown then.
    virtual bool ShowPathologyPrint(const QString& file, QWidget* owner, QString* error) = 0;
    // The designer, modal over parent, on the list's template or (requisition) the requisition's.
    virtual void DesignPathologyTemplate(QWidget* parent, bool requisition) = 0;
};

// The installed host, or one that does nothing.
PathologyPrintHost& pathologyPrintHost();
// Installs host (not owned); nullptr restores the one that does nothing.
void SetPathologyPrintHost(PathologyPrintHost* host);
