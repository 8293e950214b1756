#include "ui/listing_view.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QTextDocument>

#include "ui/commands.h"

namespace {

constexpr char16_t kCarriageReturnSymbol = 0x240D;
constexpr char16_t kParagraphSeparator = 0x2029;
constexpr char16_t kLineSeparator = 0x2028;

QString RecentFileKey(int index) { return QString("File%1").arg(index + 1); }

QString DefaultAskOpenPath(QWidget* parent, const QString& folder) {
    return QFileDialog::getOpenFileName(parent, "Open", folder, QString(kListingFilter) + ";;All Files (*)");
}

QString DefaultAskSavePath(QWidget* parent, const QString& suggested) {
    QFileDialog dialog(parent, "Save As", suggested, QString(kListingFilter) + ";;All Files (*)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(kListingExtension);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

}  // namespace

SaveChangesAnswer DefaultAskSaveChanges(QWidget* parent, const QString& title) {
    const auto answer = QMessageBox::warning(parent, kApplicationTitle, QString("Save changes to %1?").arg(title),
                                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) return SaveChangesAnswer::Save;
    if (answer == QMessageBox::No) return SaveChangesAnswer::Discard;
    return SaveChangesAnswer::Cancel;
}

namespace {

bool DefaultAskPrinter(QWidget* parent, QPrinter& printer, bool hasSelection) {
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, hasSelection);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace

ListingText ListingTextFromBytes(const QByteArray& bytes) {
    const qsizetype lineFeeds = bytes.count('\n');
    const qsizetype pairs = bytes.count("\r\n");
    ListingText listing;
    listing.crlf = lineFeeds > 0 && pairs == lineFeeds;
    listing.text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = uchar(bytes[i]);
        if (byte == '\r') {
            if (listing.crlf && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
            // The editor would take a lone carriage return for a line break
            // and lose the byte.
            listing.text += QChar(kCarriageReturnSymbol);
        } else {
            listing.text += QChar(byte);
        }
    }
    return listing;
}

QByteArray ListingBytesFromText(const QString& text, bool crlf) {
    QByteArray bytes;
    bytes.reserve(text.size() + (crlf ? text.count('\n') : 0));
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == '\n' || code == kParagraphSeparator || code == kLineSeparator) {
            if (crlf) bytes += '\r';
            bytes += '\n';
        } else if (code == kCarriageReturnSymbol) {
            bytes += '\r';
        } else {
            bytes += code <= 0xFF ? char(code) : '?';
        }
    }
    return bytes;
}

std::optional<QByteArray> ReadWholeFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error) *error = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

bool SaveWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

CRivoView::CRivoView(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Listings line up in columns.
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

QString CRivoView::RawText() const {
    // The raw text keeps every character as typed; the plain text would turn
    // a no-break space into a blank.
    QString text = document()->toRawText();
    text.replace(QChar(kParagraphSeparator), QChar('\n'));
    return text;
}

CRivoDoc::CRivoDoc(CRivoView& view, SettingsStore& store, MessageHost& boxes, ListingSeams seams, QWidget* dialogParent)
    : QObject(dialogParent),
      view_(view),
      store_(store),
      boxes_(boxes),
      seams_(std::move(seams)),
      dialogParent_(dialogParent),
      recent_(store, kRecentFileSection) {
    if (!seams_.askOpenPath) seams_.askOpenPath = DefaultAskOpenPath;
    if (!seams_.askSavePath) seams_.askSavePath = DefaultAskSavePath;
    if (!seams_.askSaveChanges) seams_.askSaveChanges = DefaultAskSaveChanges;
    if (!seams_.askPrinter) seams_.askPrinter = DefaultAskPrinter;
}

bool CRivoDoc::IsModified() const { return view_.document()->isModified(); }

QString CRivoDoc::Title() const {
    if (!path_.isEmpty()) return QFileInfo(path_).fileName();
    return suggested_.isEmpty() ? QString(kUntitledName) : QFileInfo(suggested_).fileName();
}

void CRivoDoc::SetPath(const QString& path) {
    path_ = path;
    suggested_.clear();
    emit TitleChanged();
}

void CRivoDoc::Report(const QString& text) {
    boxes_.ShowMessageBox({text.toStdString(), kApplicationTitle, BoxIcon::Error});
}

bool CRivoDoc::SaveModified() {
    if (!IsModified()) return true;
    switch (seams_.askSaveChanges(dialogParent_, Title())) {
        case SaveChangesAnswer::Save: return OnFileSave();
        case SaveChangesAnswer::Discard: return true;
        case SaveChangesAnswer::Cancel: return false;
    }
    return false;
}

bool CRivoDoc::OnFileNew() {
    if (!SaveModified()) return false;
    view_.clear();
    view_.document()->setModified(false);
    crlf_ = false;
    SetPath({});
    return true;
}

bool CRivoDoc::ShowGenerated(const QString& text, const QString& suggestedPath) {
    if (!SaveModified()) return false;
    view_.setPlainText(text);
    view_.document()->setModified(false);
    crlf_ = false;
    path_.clear();
    suggested_ = suggestedPath;
    emit TitleChanged();
    return true;
}

bool CRivoDoc::OnFileOpen() {
    const QString folder = path_.isEmpty() ? QDir::currentPath() : QFileInfo(path_).absolutePath();
    const QString path = seams_.askOpenPath(dialogParent_, folder);
    if (path.isEmpty()) return false;
    return OpenDocumentFile(path);
}

bool CRivoDoc::OpenDocumentFile(const QString& path) {
    if (!SaveModified()) return false;
    if (!ReadFile(path)) return false;
    AddToRecentFiles(path_);
    return true;
}

bool CRivoDoc::OnFileOpenRecent(int index) {
    if (index < 0 || index >= recent_.files().size()) return false;
    const QString path = recent_.files()[index];
    if (!SaveModified()) return false;
    if (!ReadFile(path)) {
        // A file that is gone leaves the list, as it cannot be opened again.
        RemoveFromRecentFiles(path);
        return false;
    }
    AddToRecentFiles(path_);
    return true;
}

bool CRivoDoc::ReadFile(const QString& path) {
    QString error;
    const std::optional<QByteArray> read = ReadWholeFile(path, &error);
    if (!read) {
        Report(QString("Failed to open document %1.\n%2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    const QByteArray& bytes = *read;
    const ListingText listing = ListingTextFromBytes(bytes);
    view_.setPlainText(listing.text);
    view_.document()->setModified(false);
    crlf_ = listing.crlf;
    SetPath(QFileInfo(path).absoluteFilePath());
    return true;
}

bool CRivoDoc::OnFileSave() {
    if (path_.isEmpty()) return OnFileSaveAs();
    return DoSave(path_);
}

bool CRivoDoc::OnFileSaveAs() {
    QString suggested = path_.isEmpty() ? QString(kUntitledName) + '.' + kListingExtension : path_;
    if (path_.isEmpty() && !suggested_.isEmpty()) suggested = suggested_;
    const QString path = seams_.askSavePath(dialogParent_, suggested);
    if (path.isEmpty()) return false;
    if (!DoSave(path)) return false;
    AddToRecentFiles(path_);
    return true;
}

bool CRivoDoc::DoSave(const QString& path) {
    QString error;
    if (!SaveWholeFile(path, ListingBytesFromText(view_.RawText(), crlf_), &error)) {
        Report(QString("Failed to save document %1.\n%2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    view_.document()->setModified(false);
    SetPath(QFileInfo(path).absoluteFilePath());
    return true;
}

void CRivoDoc::OnFilePrint(QPlainTextEdit* text, const QString& name) {
    QPlainTextEdit& printed = text ? *text : view_;
    QPrinter printer;
    printer.setDocName(text ? name : Title());
    if (!seams_.askPrinter(dialogParent_, printer, printed.textCursor().hasSelection())) return;
    printed.print(&printer);
}

void CRivoDoc::AddToRecentFiles(const QString& path) {
    recent_.Add(path);
    emit RecentFilesChanged();
}

void CRivoDoc::RemoveFromRecentFiles(const QString& path) {
    recent_.Remove(path);
    emit RecentFilesChanged();
}

RecentFileList::RecentFileList(SettingsStore& store, const char* section) : store_(store), section_(section) {
    for (int i = 0; i < kRecentFileCount; ++i) {
        const std::string path = store_.GetProfileString(section_, RecentFileKey(i).toStdString(), "");
        if (!path.empty()) files_.append(QString::fromStdString(path));
    }
}

void RecentFileList::Add(const QString& path) {
    files_.removeAll(path);
    files_.prepend(path);
    while (files_.size() > kRecentFileCount) files_.removeLast();
    Store();
}

void RecentFileList::Remove(const QString& path) {
    files_.removeAll(path);
    Store();
}

void RecentFileList::Store() {
    for (int i = 0; i < kRecentFileCount; ++i) {
        const QString path = i < files_.size() ? files_[i] : QString();
        store_.WriteProfileString(section_, RecentFileKey(i).toStdString(), path.toStdString());
    }
}
