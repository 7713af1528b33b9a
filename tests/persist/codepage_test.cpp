// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/codepage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tarvokia {
namespace {

TEST(CodePage, EveryByteIsACharacterAndComesBackAsItself) {
    std::string all;
    std::set<std::string> chars;
    for (int b = 0; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        std::string text = cp1252ToUtf8(one);
        chars.insert(text);
        EXPECT_EQ(utf8ToCp1252(text), one) << "byte " << b;
        all += one;
    }
    EXPECT_EQ(chars.size(), 256u);
    EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(all)), all);
}

TEST(CodePage, BytesStandForTheirCharacters) {
    struct Case {
        unsigned char byte;
        const char* utf8;
    } cases[] = {
        {0x00, "\0"},     {0x41, "A"},      {0x7F, "\x7F"},   {0x80, "\u20AC"},
        {0x81, "\u0081"}, {0x8A, "\u0160"}, {0x8D, "\u008D"}, {0x8F, "\u008F"},
        {0x90, "\u0090"}, {0x92, "\u2019"}, {0x99, "\u2122"}, {0x9D, "\u009D"},
        {0x9F, "\u0178"}, {0xA0, "\u00A0"}, {0xE9, "\u00E9"}, {0xFF, "\u00FF"},
    };
    for (const auto& c : cases) {
        std::string expected = c.byte == 0 ? std::string(1, '\0') : std::string(c.utf8);
        EXPECT_EQ(cp1252ToUtf8(std::string(1, static_cast<char>(c.byte))), expected)
            << "byte " << int(c.byte);
    }
}

TEST(CodePage, TextsOutsideTheCodePageAreRefused) {
    const char* refused[] = {
        "\u0080",           // its byte is the euro sign
        "\u009F",           // likewise: Y with diaeresis
        "\u0100",           // A with macron
        "Ho\u65E5",         // a CJK letter after good ones
        "\U0001F600",       // beyond the basic plane
        "\x80",             // a stray continuation byte
        "\xC3",             // a sequence cut short
        "\xC3\x28",         // a lead byte without its continuation
        "\xC0\xAF",         // an overlong slash
        "\xE0\x80\xAF",     // likewise, in three bytes
        "\xED\xA0\x80",     // a surrogate
        "\xF4\x90\x80\x80", // past U+10FFFF
        "\xFF",
    };
    for (const char* t : refused)
        EXPECT_EQ(utf8ToCp1252(t), std::nullopt) << testing::PrintToString(std::string(t));
}

TEST(CodePage, EncodesOneBytePerCharacter) {
    EXPECT_EQ(utf8ToCp1252(""), std::string());
    EXPECT_EQ(utf8ToCp1252("Zo\u00EB\u20AC"), std::string("Zo\xEB\x80"));
    EXPECT_EQ(utf8ToCp1252("\u201C\u2026\u201D"), std::string("\x93\x85\x94"));
}

} // namespace
} // namespace tarvokia
