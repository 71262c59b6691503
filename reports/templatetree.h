// The typical-template tree (table 模板 on ModConnect): one row per node, each examination type's
// subtree below its root row. The main window's tree, list and buttons call these; they hold no
// widget, so the tree rules are tested directly.
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

struct TemplateNodeRecord {
    int modid = 0;
    int fid = 0;
    QString title;    // 名称
    QString contentA; // 内容A, goes into 内镜所见
    QString contentB; // 内容B, goes into 镜下诊断
    bool typeRoot = false;
    qint64 version = 0; // RowVersion: raised by every change of the texts
};

// The texts of a change that found its row (or the new row's parent) deleted by another room.
QString TemplateGoneText();
QString TemplateParentGoneText();
// The refusal of a change to a row another room saved since it was read here, with what is stored
// now: the operator sees the other room's text before deciding to save again.
QString TemplateChangedText(const TemplateNodeRecord& now);

enum class TemplateDeleteResult { Deleted, HasChildren, Failed };
enum class TemplateRootResult { Added, Exists, Failed };
enum class TemplateUpdateResult { Updated, Changed, Gone, Failed };

class TemplateTreeStore {
public:
    explicit TemplateTreeStore(QSqlDatabase db) : m_db(std::move(db)) {}

    // The modid of the type's root row (名称 = type, 检查类型 = 1); 0 when there is none, so the
    // tree then shows every top-level row. -1 with *error on a database error.
    int FindTemplateRoot(const QString& examType, QString* error = nullptr) const;
    // The rows below parentId, in modid order (the order they were added). *ok false on an error.
    QList<TemplateNodeRecord> Children(int parentId, bool* ok = nullptr, QString* error = nullptr) const;
    std::optional<TemplateNodeRecord> Row(int modid, QString* error = nullptr) const;
    // The first row below fid titled title.
    std::optional<TemplateNodeRecord> ChildByTitle(int fid, const QString& title,
                                                   QString* error = nullptr) const;
    // A new node below parentId (0: top level) with its texts, added only while the parent row
    // exists; its modid, 0 on failure (TemplateParentGoneText() when the parent is gone). It and
    // DeleteLeaf exclude each other across rooms (TreeChange), so no row is filed below a row
    // deleted meanwhile.
    int AddNode(int parentId, const QString& title, const QString& contentA, const QString& contentB,
                QString* error = nullptr) const;
    // Writes the texts where the row is still at version (the one they were read at), in one
    // statement, and raises it (*newVersion). Changed: another room saved the row since, nothing was
    // written and *now holds the row as stored, its text in *error (TemplateChangedText). Gone:
    // deleted (TemplateGoneText()).
    TemplateUpdateResult UpdateNode(int modid, qint64 version, const QString& title, const QString& contentA,
                                    const QString& contentB, qint64* newVersion = nullptr,
                                    TemplateNodeRecord* now = nullptr, QString* error = nullptr) const;
    // Deletes a leaf; a row that has rows below it stays (their texts would be lost from the tree),
    // also when another room adds one at the same moment.
    TemplateDeleteResult DeleteLeaf(int modid, QString* error = nullptr) const;

    // The root row of an examination type (名称 = the type trimmed, 检查类型 = 1, fid = 0), made unless
    // the type has one: Exists then, and nothing is written. The unique key of the roots decides
    // between two rooms adding it at once: the second one finds the first one's root.
    TemplateRootResult AddTemplateRoot(const QString& examType, QString* error = nullptr) const;
    // Deletes the type's root rows (名称 = the type, 检查类型 = 1); the rows below them are left.
    bool DeleteTemplateRoot(const QString& examType, QString* error = nullptr) const;
    // A renamed type keeps its tree: the root of `from` is named `to`, unless `to` has a root of its
    // own already. *moved tells whether a root was renamed.
    bool RenameTemplateRoot(const QString& from, const QString& to, bool* moved = nullptr,
                            QString* error = nullptr) const;

private:
    QSqlDatabase m_db;
};

// "修改" of a node as both trees do it: the texts written at the version the node was read at.
// Refused because another room saved it since, the node takes the stored version and title, so that
// the operator, shown the other room's text (warning), writes over it only by saving again.
struct TemplateNodeSave {
    bool written = false;
    bool follow = false; // the node's item takes version and title
    qint64 version = 0;
    QString title;
    QString warning; // the other room's text, for a warning box
    QString error;   // a failure or a deleted row, for the error message
};
TemplateNodeSave SaveTemplateNode(QSqlDatabase db, int modid, qint64 version, const QString& title,
                                  const QString& contentA, const QString& contentB);

// A change of the tree's shape (a row added below another, a leaf deleted, a row moved): one
// transaction that runs alone across rooms (SQLite's write lock, PostgreSQL's advisory lock), so
// what it checks first (the parent is there, the leaf has no children) still holds when it writes.
class TemplateTreeChange {
public:
    explicit TemplateTreeChange(QSqlDatabase db);
    ~TemplateTreeChange(); // rolls back unless committed
    TemplateTreeChange(const TemplateTreeChange&) = delete;
    TemplateTreeChange& operator=(const TemplateTreeChange&) = delete;
    // False when the transaction or the lock could not be had (*error set).
    bool Begin(QString* error);
    bool Commit(QString* error);

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

// The memo texts after inserting a template: appended to what the memos hold in append mode,
// replacing it otherwise (an empty template text then empties the memo).
struct TemplateTexts {
    QString findings;
    QString diagnosis;
};
TemplateTexts InsertTemplateTexts(bool append, const TemplateTexts& current, const TemplateNodeRecord& node);

// The text before the caret that the dictionary key looks up: up to four characters, never
// reaching before the start of the text.
struct TextRange {
    int start = 0;
    int length = 0;
};
TextRange DictionaryLookupRange(int caret);
