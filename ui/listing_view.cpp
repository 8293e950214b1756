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

SaveChangesAnswer DefaultAskSaveChanges(QWidget* parent, const QString& title) {
    const auto answer = QMessageBox::warning(parent, kApplicationTitle, QString("Save changes to %1?").arg(title),
                                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) return SaveChangesAnswer::Save;
    if (answer == QMessageBox::No) return SaveChangesAnswer::Discard;
    return SaveChangesAnswer::Cancel;
}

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
      dialogParent_(dialogParent) {
    if (!seams_.askOpenPath) seams_.askOpenPath = DefaultAskOpenPath;
    if (!seams_.askSavePath) seams_.askSavePath = DefaultAskSavePath;
    if (!seams_.askSaveChanges) seams_.askSaveChanges = DefaultAskSaveChanges;
    if (!seams_.askPrinter) seams_.askPrinter = DefaultAskPrinter;
    LoadRecentFiles();
}

bool CRivoDoc::IsModified() const { return view_.document()->isModified(); }

QString CRivoDoc::Title() const { return path_.isEmpty() ? QString(kUntitledName) : QFileInfo(path_).fileName(); }

void CRivoDoc::SetPath(const QString& path) {
    path_ = path;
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
    if (index < 0 || index >= recent_.size()) return false;
    const QString path = recent_[index];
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Report(QString("Failed to open document %1.\n%2").arg(QDir::toNativeSeparators(path), file.errorString()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        Report(QString("Failed to open document %1.\n%2").arg(QDir::toNativeSeparators(path), file.errorString()));
        return false;
    }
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
    const QString suggested = path_.isEmpty() ? QString(kUntitledName) + '.' + kListingExtension : path_;
    const QString path = seams_.askSavePath(dialogParent_, suggested);
    if (path.isEmpty()) return false;
    if (!DoSave(path)) return false;
    AddToRecentFiles(path_);
    return true;
}

bool CRivoDoc::DoSave(const QString& path) {
    // Written beside the old file and swapped in only when all of it is
    // there, so a failed save costs neither the file nor the text.
    QSaveFile file(path);
    const QByteArray bytes = ListingBytesFromText(view_.RawText(), crlf_);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        Report(QString("Failed to save document %1.\n%2").arg(QDir::toNativeSeparators(path), file.errorString()));
        return false;
    }
    view_.document()->setModified(false);
    SetPath(QFileInfo(path).absoluteFilePath());
    return true;
}

void CRivoDoc::OnFilePrint() {
    QPrinter printer;
    printer.setDocName(Title());
    if (!seams_.askPrinter(dialogParent_, printer, view_.textCursor().hasSelection())) return;
    view_.print(&printer);
}

void CRivoDoc::AddToRecentFiles(const QString& path) {
    recent_.removeAll(path);
    recent_.prepend(path);
    while (recent_.size() > kRecentFileCount) recent_.removeLast();
    StoreRecentFiles();
}

void CRivoDoc::RemoveFromRecentFiles(const QString& path) {
    recent_.removeAll(path);
    StoreRecentFiles();
}

void CRivoDoc::LoadRecentFiles() {
    recent_.clear();
    for (int i = 0; i < kRecentFileCount; ++i) {
        const std::string path = store_.GetProfileString(kRecentFileSection, RecentFileKey(i).toStdString(), "");
        if (!path.empty()) recent_.append(QString::fromStdString(path));
    }
}

void CRivoDoc::StoreRecentFiles() {
    for (int i = 0; i < kRecentFileCount; ++i) {
        const QString path = i < recent_.size() ? recent_[i] : QString();
        store_.WriteProfileString(kRecentFileSection, RecentFileKey(i).toStdString(), path.toStdString());
    }
    emit RecentFilesChanged();
}
