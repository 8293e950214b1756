// The listing: the plain-text document that fills the main window, meant for
// the assembler listing of the program under test. Editing or saving it
// changes nothing in the simulator.
#pragma once

#include <QObject>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "run/message_host.h"
#include "run/settings.h"

class QPrinter;

inline constexpr const char* kListingFilter = "Assembler Listing (*.lst)";
inline constexpr const char* kListingExtension = "lst";
inline constexpr const char* kUntitledName = "Untitled";
inline constexpr const char* kApplicationTitle = "Zentrel";
// The recent-file list lives in the settings store, one key per entry.
inline constexpr const char* kRecentFileSection = "Recent File List";

// Every byte of a file is one character of the text and back, so a listing
// saved unchanged is the file it was. Line ends: a file whose every line feed
// follows a carriage return is shown with plain line breaks and saved with
// CR LF again; any other carriage return shows as the symbol U+240D and is
// saved as the byte it was.
struct ListingText {
    QString text;
    bool crlf = false;
};
ListingText ListingTextFromBytes(const QByteArray& bytes);
// Characters beyond Latin-1 (only the user can type them) are saved as '?'.
QByteArray ListingBytesFromText(const QString& text, bool crlf);

// A text file whole, or nothing with why in error.
std::optional<QByteArray> ReadWholeFile(const QString& path, QString* error);
// Written beside the old file and swapped in only when all of it is there,
// so a failed save costs neither the file nor the text.
bool SaveWholeFile(const QString& path, const QByteArray& bytes, QString* error);

// Six recently used files, newest first, one settings key each.
class RecentFileList {
public:
    RecentFileList(SettingsStore& store, const char* section);
    void Add(const QString& path);
    void Remove(const QString& path);
    const QStringList& files() const { return files_; }

private:
    void Store();

    SettingsStore& store_;
    const char* section_;
    QStringList files_;
};

enum class SaveChangesAnswer { Save, Discard, Cancel };

// The file, print and save-prompt dialogs; tests put in their own so that
// nothing waits for a user. An empty path means cancelled.
struct ListingSeams {
    std::function<QString(QWidget* parent, const QString& folder)> askOpenPath;
    std::function<QString(QWidget* parent, const QString& suggested)> askSavePath;
    std::function<SaveChangesAnswer(QWidget* parent, const QString& title)> askSaveChanges;
    std::function<bool(QWidget* parent, QPrinter& printer, bool hasSelection)> askPrinter;
};

// "Save changes to NAME?" with Yes, No and Cancel.
SaveChangesAnswer DefaultAskSaveChanges(QWidget* parent, const QString& title);

// The text editor itself: wraps at the window edge, never scrolls sideways.
class CRivoView : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit CRivoView(QWidget* parent = nullptr);

    // The text as the document stores it: raw, with '\n' between lines.
    QString RawText() const;
};

// The document: the view's text, the file it belongs to and the recent
// files, with the prompt to save an edited text before it is replaced.
class CRivoDoc : public QObject {
    Q_OBJECT

public:
    // Belongs to dialogParent, the window its dialogs and prompts appear over.
    CRivoDoc(CRivoView& view, SettingsStore& store, MessageHost& boxes, ListingSeams seams, QWidget* dialogParent);

    // The commands. Each gives false when it was cancelled or failed.
    bool OnFileNew();
    bool OnFileOpen();
    bool OnFileSave();
    bool OnFileSaveAs();
    bool OnFileOpenRecent(int index);
    // The listing, or another text (a source in front) named name.
    void OnFilePrint(QPlainTextEdit* text = nullptr, const QString& name = {});

    // Offers to save an edited text; false when the user cancelled, or the
    // save failed, so whatever was about to replace the text must not.
    bool SaveModified();
    // Opens path as the document after SaveModified; reports a failure and
    // keeps the text it had.
    bool OpenDocumentFile(const QString& path);

    // Text made here (an assembler listing) as a new, unchanged document
    // that Save offers to write as suggestedPath. False when an edited text
    // was kept.
    bool ShowGenerated(const QString& text, const QString& suggestedPath);

    bool IsModified() const;
    QString PathName() const { return path_; }
    // The file's name, or the default name of an unnamed document.
    QString Title() const;
    const QStringList& RecentFiles() const { return recent_.files(); }

signals:
    void TitleChanged();
    void RecentFilesChanged();

private:
    bool ReadFile(const QString& path);
    bool DoSave(const QString& path);
    void SetPath(const QString& path);
    void AddToRecentFiles(const QString& path);
    void RemoveFromRecentFiles(const QString& path);
    void Report(const QString& text);

    CRivoView& view_;
    SettingsStore& store_;
    MessageHost& boxes_;
    ListingSeams seams_;
    QWidget* dialogParent_;
    QString path_;
    QString suggested_;  // a generated text's name until it is saved
    bool crlf_ = false;
    RecentFileList recent_;
};
