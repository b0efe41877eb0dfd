// Every reason the server gives has its English form and the words of that form in its context
// of each of the window's translation files, loaded as the window loads them (the English file's
// words are the form itself). Its arguments fill every place of all: the form's places are 1 to
// n, its translations' the same, and a reason of n arguments leaves none of them unused, in the
// server's words and the window's alike.
#include "gui/WindowReasonText.h"
#include "public/ServerReasonText.h"
#include "recording/guard/HdfMessages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QSet>
#include <QTranslator>

namespace {

// The places "%1" to "%9" of a form.
QSet<int> PlacesOf(const QString& form) {
    QSet<int> places;
    for (int i = 0; i + 1 < form.size(); ++i) {
        if (form[i] == QLatin1Char('%') && form[i + 1].isDigit() &&
            form[i + 1] != QLatin1Char('0')) {
            places.insert(form[i + 1].digitValue());
        }
    }
    return places;
}

QSet<int> OneTo(size_t count) {
    QSet<int> places;
    for (size_t n = 1; n <= count; ++n) {
        places.insert(static_cast<int>(n));
    }
    return places;
}

TEST(ReasonFormsTest, EveryReasonHasBothTextsAndItsArgumentsFillThem) {
    for (const QString language : {"de", "en"}) {
        SCOPED_TRACE(language.toStdString());
        QTranslator file;
        ASSERT_TRUE(file.load("Korvante_" + language + ".qm",
                              QCoreApplication::applicationDirPath() + "/languages"));
        QCoreApplication::installTranslator(&file);
        for (size_t i = 1; i < ReasonForms::kCount; ++i) {
            const auto id = static_cast<ReasonId>(i);
            const ReasonForms::Form& form = ReasonForms::Of(id);
            const QString english = QString::fromUtf8(form.english);
            SCOPED_TRACE(form.english);
            ASSERT_FALSE(english.isEmpty());
            const QString translated = file.translate(form.context, form.english);
            EXPECT_FALSE(translated.isEmpty()) << "no words in context " << form.context;
            if (language == "en") {
                EXPECT_EQ(translated, english);
            }
            const size_t arity = ReasonForms::Arity(id);
            EXPECT_EQ(PlacesOf(english), OneTo(arity));
            EXPECT_EQ(PlacesOf(translated), OneTo(arity)) << translated.toStdString();
            // Filled with arguments that say where they went, each lands in both languages.
            Reason reason;
            reason.id = id;
            for (size_t n = 1; n <= arity; ++n) {
                reason.arguments.emplace_back("<" + std::to_string(n) + ">");
            }
            const QString server = QString::fromStdString(ServerReasonText::Fill(reason));
            const QString window = WindowReasonText::Words(reason);
            EXPECT_TRUE(PlacesOf(server).isEmpty()) << server.toStdString();
            EXPECT_TRUE(PlacesOf(window).isEmpty()) << window.toStdString();
            for (size_t n = 1; n <= arity; ++n) {
                const QString marker = QStringLiteral("<%1>").arg(n);
                EXPECT_TRUE(server.contains(marker)) << server.toStdString();
                EXPECT_TRUE(window.contains(marker)) << window.toStdString();
            }
        }
        QCoreApplication::removeTranslator(&file);
    }
}

// In the window's language a reason's numbers and sizes take its number format (its decimal
// sign; no separators between groups of digits, as the server writes them), a reason it carries
// its words in place, and what a file or the system says stays as it is.
TEST(ReasonFormsTest, NumbersAndSizesTakeTheLanguagesFormat) {
    QTranslator german;
    ASSERT_TRUE(
        german.load("Korvante_de.qm", QCoreApplication::applicationDirPath() + "/languages"));
    QCoreApplication::installTranslator(&german);
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("de")));
    Reason::Size end;
    Reason::Size said;
    ServerReasonText::Sizes(812, 2700000, end, said);
    const std::pair<Reason, const char*> cases[] = {
        {Reason::Of<ReasonId::kCutShort>(end, said),
         "sie endet bei 812 Byte, wo ihr Superblock 2,7 MB angibt."},
        {Reason::Of<ReasonId::kRawShort>(1234, 56789),
         "ihre Rohdaten endeten bei Frame 1234 von 56789."},
        {Reason::Of<ReasonId::kFileNotOpenedBecause>(
             "/rec/%2.h5", Reason::Of<ReasonId::kReadFailed>("Input/output error")),
         "Datei /rec/%2.h5 konnte nicht geöffnet werden: ein Lesen aus ihr ist fehlgeschlagen "
         "(Input/output error)."},
    };
    for (const auto& [reason, words] : cases) {
        EXPECT_EQ(WindowReasonText::Words(reason), QString::fromUtf8(words));
    }
    QLocale::setDefault(before);
    QCoreApplication::removeTranslator(&german);
}

// An element type of a class without a common name of a size is named in the window's language.
TEST(ReasonFormsTest, ElementClassesAreNamedInTheLanguage) {
    QTranslator german;
    ASSERT_TRUE(
        german.load("Korvante_de.qm", QCoreApplication::applicationDirPath() + "/languages"));
    QCoreApplication::installTranslator(&german);
    const struct {
        HdfMessages::TypeClass typeClass;
        uint64_t size;
        const char* words;
    } cases[] = {
        {HdfMessages::TypeClass::kString, 1, "Zeichenketten"},
        {HdfMessages::TypeClass::kBitField, 2, "16-Bit-Bitfelder"},
        {HdfMessages::TypeClass::kOpaque, 4, "opake Daten"},
    };
    for (const auto& c : cases) {
        HdfMessages::Datatype type;
        type.typeClass = c.typeClass;
        type.size = c.size;
        EXPECT_EQ(WindowReasonText::Words(Reason::Of<ReasonId::kChannelElement>(
                      "Chn1", HdfMessages::Describe(type))),
                  QString::fromUtf8("Chn1 enthält ") + QString::fromUtf8(c.words) +
                      QString::fromUtf8("; eine Aufnahme hält ihre Kanäle als int16."));
    }
    QCoreApplication::removeTranslator(&german);
}

}  // namespace
