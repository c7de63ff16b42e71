/*
 * Tests the rule catalogue from qvx::SDF::Rules and the two message lookups over it. It also
 * checks ErrorCodeText and the PDF/A-to-PDF/UA translation table. The last test fills an
 * ErrorStore, calls TranslateToPDFUA and reads the result back through ErrorStoreReader and the
 * store's records, so it relies on their reference sets and present flags.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "pdf/compliance/ErrorCatalogue.h"
#include "pdf/compliance/ErrorStoreReader.h"
#include "pdf/compliance/PDFUATranslation.h"
#include "sdf/Rules.h"

using namespace qvx::PDF;

TEST(ErrorCatalogue, RowsAreUniqueButOneAndLookupTakesTheFirst)
{
    auto rows = qvx::SDF::Rules();
    // The count is exact, so adding or removing a rule means updating 282 here.
    ASSERT_EQ(rows.size(), 282u);
    std::map<int, int> seen;
    for (const auto& r : rows) {
        ++seen[r.code];
        ASSERT_NE(r.message, nullptr);
        EXPECT_GT(std::string(r.message).size(), 0u) << r.code;
    }
    // Every code occurs once except -17111, which occurs twice; a new duplicate fails here.
    for (const auto& [code, n] : seen) EXPECT_EQ(n, code == -17111 ? 2 : 1) << code;
    EXPECT_EQ(rows.front().code, 10);
    EXPECT_EQ(rows.back().code, -172181);
    // -17111 stands for two rules; the ViewerPreferences one comes first.
    EXPECT_STREQ(FindErrorMessage(-17111),
                 "ViewerPreferences dictionary in the document catalog must contain DisplayDocTitle key and set to true.");
    // FindErrorMessage gives null for a code outside the catalogue, while GetErrorMessage gives
    // the text "Bad id" for it and for 0.
    EXPECT_EQ(FindErrorMessage(5), nullptr);
    EXPECT_STREQ(ErrorStoreReader::GetErrorMessage(5), "Bad id");
    EXPECT_STREQ(ErrorStoreReader::GetErrorMessage(0), "Bad id");
}

TEST(ErrorCatalogue, MessagesAreExactAndFitAnXmlAttribute)
{
    // Oddities that a retyped table would lose: trailing comma, double space, final period.
    const std::map<int, std::string> sample = {
        {10, "Invalid PDF structure"},
        {1124, "Contains an integer value outside of the allowed range [-2^31, 2^31-1],"},
        {788, "'pdfaProperty:name' is using a wrong  type"},
        {46735, "Invalid PDF/A revision."},
        {7830, "Required description for 'pdfaField::valueType' is missing"},
        {1, "Embedded file has no MIME type entry"},
        {-1719, "The XMP Metadata stream is not valid."},
        {-103, "Corrupt content stream."},
        {4621064, "Symbolic TrueType fonts shall not contain an Encoding entry in the font dictionary, and the 'cmap' subtable "
                  "in the embedded font program shall either contain the Microsoft Symbol (3,0 - Platform ID=3, Encoding "
                  "ID=0) or the Mac Roman (1,0 - Platform ID=1, Encoding ID=0) encoding"},
        {-172181, "Use of .notdef glyph."},
        {1111, "A file specification dictionary contains a non-compliant embedded file (EF key)"},
        {24211, "Incorrect colorant specification in DeviceN"},
    };
    // The comparison is by whole string, so every space, comma and period must match.
    for (const auto& [code, text] : sample) EXPECT_EQ(ErrorStoreReader::GetErrorMessage(code), text) << code;
    // The report writes messages unescaped.
    for (const auto& r : qvx::SDF::Rules()) EXPECT_EQ(std::string(r.message).find_first_of("\"&<"), std::string::npos) << r.code;
}

TEST(ErrorCatalogue, CodeText)
{
    // Non-negative codes take the e_PDFA prefix; negative ones take e_PDFUA followed by their
    // magnitude.
    EXPECT_EQ(ErrorCodeText(1101), "e_PDFA1101");
    EXPECT_EQ(ErrorCodeText(0), "e_PDFA0");
    EXPECT_EQ(ErrorCodeText(-1719), "e_PDFUA1719");
    // INT32_MIN's magnitude, 2147483648, is larger than INT32_MAX, yet it is still printed in
    // full.
    EXPECT_EQ(ErrorCodeText(INT32_MIN), "e_PDFUA2147483648");
}

TEST(PDFUATranslation, TableIsCompleteAndPointsIntoTheCatalogue)
{
    auto pairs = PDFUATranslationTable();
    // There are 35 pairs, and each from and to set must also hold 35 codes, so the mapping is
    // one-to-one.
    ASSERT_EQ(pairs.size(), 35u);
    std::set<int> from, to;
    for (const auto& p : pairs) {
        // Source codes are positive PDF/A codes, and targets are negative PDF/UA codes; both must
        // be in the catalogue.
        EXPECT_GT(p.pdfa, 0);
        EXPECT_LT(p.pdfua, 0);
        EXPECT_NE(FindErrorMessage(p.pdfa), nullptr) << p.pdfa;
        EXPECT_NE(FindErrorMessage(p.pdfua), nullptr) << p.pdfua;
        from.insert(p.pdfa);
        to.insert(p.pdfua);
    }
    EXPECT_EQ(from.size(), 35u);
    EXPECT_EQ(to.size(), 35u);
    // Spot checks at both ends and in the middle of the table.
    std::map<int, int> m;
    for (const auto& p : pairs) m[p.pdfa] = p.pdfua;
    EXPECT_EQ(m.at(10), -101);
    EXPECT_EQ(m.at(81), -17111);
    EXPECT_EQ(m.at(3331), -1721331);
    EXPECT_EQ(m.at(357), -1721421);
    EXPECT_EQ(m.at(356), -1721422);
    EXPECT_EQ(m.at(62118), -172181);
}

TEST(PDFUATranslation, MovesNumbersAndFlagAndMergesUnderTheCap)
{
    qvx::SDF::ErrorStore store(3);
    // Code 81 is added twice with references 7 and 2; both end up on -17111 as {2, 7}.
    store.AddError(81, 7u);
    store.AddError(81, 2u);
    // 723 is added without a reference, so its translation -1719 has an empty set.
    store.AddError(723);
    store.AddError(1101, 4u);  // no counterpart: stays
    store.AddError(-101, 9u);  // already recorded under the PDF/UA code
    // Present flags are cleared before code 10 is added. As a result -17111 ends not present,
    // while -101 is present because code 10 merged into it.
    store.ClearPresent();
    store.AddError(10, 1u);
    store.AddError(10, 5u);
    // Reference 9 comes from both code 10 and -101's own record, so the merged set is {1, 5, 9},
    // with 9 only once.
    store.AddError(10, 9u);
    TranslateToPDFUA(store);

    ErrorStoreReader r(store);
    std::vector<int> codes;
    for (int i = 0; i < r.GetErrorCount(); ++i) codes.push_back(r.GetError(i));
    // The reader lists the codes in this order. 1101 has no pair and keeps its PDF/A code.
    EXPECT_EQ(codes, (std::vector<int>{-17111, -1719, -101, 1101}));
    const auto& recs = store.Records();
    EXPECT_EQ(recs.at(-17111).refs, (std::set<std::uint32_t>{2, 7}));
    EXPECT_FALSE(recs.at(-17111).present);
    EXPECT_TRUE(recs.at(-1719).refs.empty());
    EXPECT_EQ(recs.at(-101).refs, (std::set<std::uint32_t>{1, 5, 9}));
    EXPECT_TRUE(recs.at(-101).present);
    EXPECT_STREQ(r.GetErrorMessage(r.GetError(0)), FindErrorMessage(-17111));
}
