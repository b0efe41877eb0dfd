#pragma once
// The About dialog: program name, icon, version and the libraries the program uses.
#include "gui/dialogs/BaseDialog.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QList>
#include <string>
#include <vector>

class AboutDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent);

    void connectSignals() override;
    void SetVersion(const std::string& version);
    void SetLibraries(const std::vector<std::string>& names);

    // For tests: the texts of the library list, "Uses: " first.
    QStringList LibraryTexts() const;
    QString VersionText() const { return m_version.text(); }

private:
    void AddLibrary(const QString& name);

    QDialogButtonBox m_buttons;
    QLabel m_name;
    QLabel m_icon;
    QLabel m_version;
    QList<QLabel*> m_libraries;  // owned through the layout's widget
    int m_insertAt = 0;
    QFont m_boldFont;
};
