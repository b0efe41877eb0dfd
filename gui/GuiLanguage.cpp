// The main window's language menu: one entry per translation file next to the program, the
// system's language chosen at start, and re-translation of the window's texts.
#include "gui/Gui.h"
#include "gui/ServerStateBar.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLocale>
#include <QMenu>
#include <QTranslator>

namespace {

// Translation files sit in this subfolder of the executable's directory; the per-locale icons are
// looked up there too, as "<locale>.png".
const char* const kLanguageFolder = "/languages";
const char* const kFilePattern = "Korvante_*.qm";
// %1 is the locale code; the Qt file with the same code is loaded from the same folder.
const char* const kAppFile = "Korvante_%1.qm";
const char* const kQtFile = "qt_%1.qm";
const char* const kFallbackLocale = "en";
const char* const kWindowTitle = "Korvante";
// Each translation file names its language in that language, as language menus list them.
const struct {
    const char* source;
    const char* comment;
} kOwnName = QT_TRANSLATE_NOOP3("Gui", "English", "the name of this file's language, in itself");

// The language of a translation file in its own words ("Deutsch"); Qt's name of it where the
// file names none.
QString OwnName(const QString& folder, const QString& file, const QString& locale) {
    // A throwaway translator: the file is loaded only to read one string and is never installed.
    // translate returns an empty string when the file has no entry for kOwnName, which selects the
    // locale's native name below.
    QTranslator translator;
    const QString name = translator.load(file, folder, QString(), QString())
                             ? translator.translate("Gui", kOwnName.source, kOwnName.comment)
                             : QString();
    return name.isEmpty() ? QLocale(locale).nativeLanguageName() : name;
}

QString SystemLanguage() {
    // The system name has the form "language_TERRITORY", so "de_DE" gives "de"; a name without an
    // underscore gives an empty string, which matches no file.
    const QString name = QLocale::system().name();
    const int cut = name.lastIndexOf('_');
    return cut < 0 ? QString() : name.left(cut);
}

}  // namespace

QString Gui::LocaleOfFile(const QString& fileName) {
    // Drops the extension, then everything up to the first underscore: "name_de.qm" becomes
    // "name_de", then "de". A locale with its own underscore keeps it: "name_pt_BR.qm" gives
    // "pt_BR".
    QString locale = fileName.left(fileName.lastIndexOf('.'));
    return locale.mid(locale.indexOf('_') + 1);
}

// Preference order: the system language, then the fallback locale, then the first file. With
// locales {"de", "fr"} and system "it", neither lookup hits and index 0 ("de") is returned; -1
// comes only from an empty list.
int Gui::ChooseLanguage(const QString& systemLocale, const QStringList& locales) {
    if (locales.isEmpty()) {
        return -1;
    }
    int chosen = locales.indexOf(systemLocale);
    if (chosen < 0) {
        chosen = locales.indexOf(QString::fromLatin1(kFallbackLocale));
    }
    return chosen < 0 ? 0 : chosen;
}

void Gui::createLanguageMenu() {
    auto* group = new QActionGroup(m_languageMenu);
    group->setExclusive(true);
    connect(group, &QActionGroup::triggered, this, &Gui::slotLanguageChanged);

    m_languageFolder = QCoreApplication::applicationDirPath() + kLanguageFolder;
    // Sorted by name, so menu order follows file names. locales and actions are filled in step,
    // which lets the index from ChooseLanguage address both.
    const QStringList files =
        QDir(m_languageFolder).entryList(QStringList() << kFilePattern, QDir::Files, QDir::Name);
    QStringList locales;
    QList<QAction*> actions;
    for (const QString& file : files) {
        const QString locale = LocaleOfFile(file);
        const QIcon icon(QString("%1/%2.png").arg(m_languageFolder, locale));
        auto* action = new QAction(icon, OwnName(m_languageFolder, file, locale), this);
        action->setCheckable(true);
        action->setData(locale);
        m_languageMenu->addAction(action);
        group->addAction(action);
        locales << locale;
        actions << action;
    }
    const int chosen = ChooseLanguage(SystemLanguage(), locales);
    if (chosen >= 0) {
        // setChecked does not emit triggered, so the slot is called directly to load the chosen
        // language. With no translation files, nothing is loaded or retranslated here.
        actions[chosen]->setChecked(true);
        slotLanguageChanged(actions[chosen]);
    }
}

void Gui::slotLanguageChanged(QAction* action) {
    if (action != nullptr) {
        loadLanguage(action->data().toString());
    }
}

void Gui::loadLanguage(const QString& locale) {
    // A repeated choice, including a LocaleChange that yields the current language, does no work.
    if (locale == m_currentLanguage) {
        return;
    }
    m_currentLanguage = locale;
    QLocale::setDefault(QLocale(locale));
    loadTranslator(m_appTranslator, QString(kAppFile).arg(locale));
    loadTranslator(m_qtTranslator, QString(kQtFile).arg(locale));
    // Qt announces the change with a posted event; the texts are right at once.
    retranslate();
}

void Gui::loadTranslator(QTranslator& translator, const QString& fileName) {
    // Removed first so the previous file's texts go even when the new file fails to load; the
    // texts then fall back to the source strings.
    QCoreApplication::removeTranslator(&translator);
    if (translator.load(fileName, m_languageFolder, QString(), QString())) {
        QCoreApplication::installTranslator(&translator);
    }
}

void Gui::retranslate() {
    // The title stays the program's name.
    setWindowTitle(QString::fromLatin1(kWindowTitle));
    m_activity.setWindowTitle(tr("Server Activity"));
    m_bufferState.setWindowTitle(tr("Buffer State"));
    m_fileProperties.setWindowTitle(tr("File Properties"));
    m_log.setWindowTitle(tr("Server Log"));
    m_fileBrowser.setWindowTitle(tr("File Browser"));
    m_devices.setWindowTitle(tr("Connected Devices"));
    m_extensionDebug.setWindowTitle(tr("Extension Debug Tree"));
    m_video.Retranslate();
    // The toolbar and menus may not exist yet when this runs; each group is skipped until it is
    // created.
    if (m_toolBar != nullptr) {
        m_toolBar->setWindowTitle(tr("Server State"));
        m_toolBar->Retranslate();
    }
    // This one check covers every menu member, so all of them must exist once m_extensionsMenu
    // does.
    if (m_extensionsMenu != nullptr) {
        m_extensionsMenu->setTitle(tr("Extensions"));
        m_configureAction->setText(tr("Configure"));
        m_optionsMenu->setTitle(tr("Options"));
        m_visualizationAction->setText(tr("Visualization"));
        m_targetsAction->setText(tr("Targets/Tracker"));
        m_viewMenu->setTitle(tr("View"));
        m_infoMenu->setTitle(tr("Info"));
        m_aboutAction->setText(tr("About"));
        m_languageMenu->setTitle(tr("Language"));
    }
    if (m_core) {
        setServerStateMessages();
    }
}

void Gui::changeEvent(QEvent* event) {
    // A system locale change switches to the new system language. Installing a translator posts
    // LanguageChange, which refreshes the texts again.
    if (event->type() == QEvent::LocaleChange) {
        loadLanguage(SystemLanguage());
    } else if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QMainWindow::changeEvent(event);
}
