// The window's translation files (resources/languages) hold the same texts, each with its words:
// every text the sources mark for translation, as lupdate finds them, and no other. The German
// file carries Qt's own few texts besides (contexts of Qt's classes, "Q...").
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>

#include <filesystem>
#include <map>

namespace {

// The source folders that hold the window's texts and the server's reasons.
const char* const kTranslatedFolders =
    "public core acquisition computation recording access gui platform";

// What a translation file says of each of its texts ("context | source | comment"): the type
// of its translation ("" when done, "unfinished", "vanished", "obsolete") and whether it has
// words.
struct TsText {
    QString type;
    bool worded = false;
};

std::map<QString, TsText> ReadTsFile(const std::string& path) {
    std::map<QString, TsText> texts;
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    QString comment;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            source.clear();
            comment.clear();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("comment")) {
            comment = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            TsText& text = texts[context + " | " + source + " | " + comment];
            text.type = xml.attributes().value("type").toString();
            text.worded =
                !xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed().isEmpty();
        }
    }
    EXPECT_FALSE(xml.hasError()) << path << ": " << xml.errorString().toStdString();
    return texts;
}

bool IsQtsOwn(const QString& key) {
    return key.startsWith(QLatin1Char('Q'));
}

std::string TranslationFile(const char* language) {
    return TestPaths::SourcePath(std::string("resources/languages/Korvante_") + language + ".ts");
}

TEST(TranslationFilesTest, BothLanguagesHoldTheSameTextsEachWithItsWords) {
    std::map<QString, TsText> texts[2];
    for (int i = 0; i < 2; ++i) {
        texts[i] = ReadTsFile(TranslationFile(i == 0 ? "de" : "en"));
        for (const auto& [key, text] : texts[i]) {
            EXPECT_TRUE(text.type.isEmpty() && text.worded) << key.toStdString();
        }
    }
    // In one file but not in the other (Qt's own aside).
    QStringList missing;
    for (int i = 0; i < 2; ++i) {
        for (const auto& [key, text] : texts[i]) {
            if (!IsQtsOwn(key) && texts[1 - i].count(key) == 0) {
                missing << QString(i == 0 ? "only German: " : "only English: ") + key;
            }
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join('\n').toStdString();
}

// A text the sources mark that a file lacks comes back new ("unfinished"); one lupdate cannot
// see (a text marked nowhere, only passed to a translating call) comes back "vanished".
TEST(TranslationFilesTest, LupdateFindsEveryTextOfTheSourcesInBothAndNoOther) {
    const std::string folder = TestPaths::MakeTempDir("korvante-lupdate");
    std::string files;
    for (const char* language : {"de", "en"}) {
        const std::string copy = folder + "/Korvante_" + language + ".ts";
        std::filesystem::copy_file(TranslationFile(language), copy);
        files += " '" + copy + "'";
    }
    int status = -1;
    const std::string output = TestPaths::RunCapture(
        "cd '" + TestPaths::SourcePath("") + "' && lupdate -extensions " +
            "cpp,h,inc -locations none " + kTranslatedFolders + " -ts" + files + " 2>&1",
        &status);
    ASSERT_EQ(status, 0) << output;
    for (const char* language : {"de", "en"}) {
        QStringList changed;
        for (const auto& [key, text] : ReadTsFile(folder + "/Korvante_" + language + ".ts")) {
            if (!text.type.isEmpty() && !IsQtsOwn(key)) {
                changed << text.type + ": " + key;
            }
        }
        EXPECT_TRUE(changed.isEmpty()) << language << ":\n" << changed.join('\n').toStdString();
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
