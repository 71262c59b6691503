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
};

// The texts of a change that found its row (or the new row's parent) deleted by another room.
QString TemplateGoneText();
QString TemplateParentGoneText();

enum class TemplateDeleteResult { Deleted, HasChildren, Failed };
enum class TemplateRootResult { Added, Exists, Failed };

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
    // A new node below parentId (0: top level) with its texts, in one statement that adds it only
    // while the parent row exists; its modid, 0 on failure (TemplateParentGoneText() when the parent
    // is gone).
    int AddNode(int parentId, const QString& title, const QString& contentA, const QString& contentB,
                QString* error = nullptr) const;
    // False with TemplateGoneText() when the row is no longer there.
    bool UpdateNode(int modid, const QString& title, const QString& contentA, const QString& contentB,
                    QString* error = nullptr) const;
    // Deletes a leaf; a row that has rows below it stays (their texts would be lost from the tree).
    TemplateDeleteResult DeleteLeaf(int modid, QString* error = nullptr) const;

    // The root row of an examination type (名称 = the type trimmed, 检查类型 = 1, fid = 0), made in one
    // statement unless the type has one: Exists then, and nothing is written.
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
