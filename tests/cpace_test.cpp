// The pairing's key exchange against the published CPace-X25519-SHA512 vectors (the generator, both
// shares, the agreed point, the session key and the low-order points), and the code's range.
#include <set>
#include <string>

#include "gtest/gtest.h"
#include "vantorhost/companion/front/Cpace.h"

namespace {

namespace cpace = companion::cpace;

// Checks the pairing's key exchange with fixed inputs and its code generator by sampling. Keys,
// shares and points travel as raw bytes in std::string, so the two helpers convert them from and
// to the hex text of the vectors. The first test follows the whole exchange for both sides:
// generator, a share from each scalar, the secret from the other side's share, then the session
// key. The second feeds chosen points straight to the secret step, and the third draws many codes
// and looks at their form and spread.
std::string bytes(const std::string& hex) {
    std::string out;
    // Takes two digits at a time; an odd last digit is dropped, so "7e4" gives the single byte
    // 0x7e.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string hex(const std::string& data) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The bytes are read as unsigned because a negative char would give a negative index into
    // digits. The byte 0xd0 gives digits[13] and digits[0], "d0".
    for (unsigned char c : data) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST(CpaceTest, ReproducesThePublishedVectors) {
    const std::string sid = bytes("7e4b4791d6a8ef019b936c79fb7f2c57");
    // Each name is preceded by its length, 0x0b for 11 characters. The literals are split because
    // a hex escape runs on through any hex digits after it, and the A and B that start the names
    // would be read as part of the number.
    const std::string channel = "\x0b" "A_initiator" "\x0b" "B_responder";
    std::string g;
    ASSERT_TRUE(cpace::generator("Password", channel, sid, &g));
    EXPECT_EQ(hex(g), "d04bf6d41f6a289632a2e929fa29bebd51092512a7829fdde7d314b62f05a73f");

    const std::string ya = bytes("21b4f4bd9e64ed355c3eb676a28ebedaf6d8f17bdc365995b319097153044080");
    const std::string yb = bytes("848b0779ff415f0af4ea14df9dd1d3c29ac41d836c7808896c4eba19c51ac40a");
    std::string pageShare, companionShare, fromPage, fromCompanion;
    ASSERT_TRUE(cpace::multiply(ya, g, &pageShare));
    ASSERT_TRUE(cpace::multiply(yb, g, &companionShare));
    EXPECT_EQ(hex(pageShare), "1d13c89278cdadd826f6d8d7f887701430f8380ddc17611cdd6dc989ce0c9f32");
    EXPECT_EQ(hex(companionShare), "248cccf6d5cdc3646f0ad593f9e6cef4e69d4945f8372e623512ecea32185623");
    // Each side combines its own scalar with the share of the other, so the two results must be
    // the same point.
    ASSERT_TRUE(cpace::secret(ya, companionShare, &fromPage));
    ASSERT_TRUE(cpace::secret(yb, pageShare, &fromCompanion));
    EXPECT_EQ(hex(fromPage), "5b067effbdc0b2a0e1d907b21ebb25cfedb96a852179a847c37e43ee71322c6b");
    EXPECT_EQ(fromCompanion, fromPage);
    // The page's share and data come before the companion's. The expected text is 128 digits, the
    // 64 bytes of a SHA-512 digest.
    EXPECT_EQ(hex(cpace::sessionKey(sid, fromPage, pageShare, "ADa", companionShare, "ADb")),
              "6e19b875f7a561d6b3ca3dbb9ef42ac55de3e717881018204b8922b4d5e53bb2"
              "aa82c300bea7b65d2b671da71922ddf6472301b79bc270adfa8bf413285f2263");
    // Every value follows its length byte: 04 31323334, 01 35, 00 for the empty value, and 03
    // 363738.
    EXPECT_EQ(hex(cpace::lengthValues({"1234", "5", "", "678"})), "043132333401350003363738");
}

// Points of low order, and their non-canonical forms, give the neutral element and must end the
// exchange; the others must give what X25519 gives (the top bit of the coordinate cleared first).
TEST(CpaceTest, SharesOfLowOrderAgreeOnNothing) {
    const std::string scalar = bytes("af46e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449aff");
    const struct {
        const char* point;
        const char* result;  // "" for the neutral element
    } cases[] = {
        {"0000000000000000000000000000000000000000000000000000000000000000", ""},
        {"0100000000000000000000000000000000000000000000000000000000000000", ""},
        {"ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", ""},
        {"e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800", ""},
        {"5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157", ""},
        {"edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", ""},
        {"daffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
         "d8e2c776bbacd510d09fd9278b7edcd25fc5ae9adfba3b6e040e8d3b71b21806"},
        {"eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", ""},
        {"dbffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
         "c85c655ebe8be44ba9c0ffde69f2fe10194458d137f09bbff725ce58803cdb38"},
        {"d9ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
         "db64dafa9b8fdd136914e61461935fe92aa372cb056314e1231bc4ec12417456"},
        {"cdeb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b880",
         "e062dcd5376d58297be2618c7498f55baa07d7e03184e8aada20bca28888bf7a"},
        {"4c9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f11d7",
         "993c6ad11c4c29da9a56f7691fd0ff8d732e49de6250b6c2e80003ff4629a175"},
    };
    for (const auto& row : cases) {
        // The checks below are the same lines for every row, so the trace tells which point
        // failed.
        SCOPED_TRACE(row.point);
        std::string point;
        const bool agreed = cpace::secret(scalar, bytes(row.point), &point);
        EXPECT_EQ(agreed, *row.result != '\0');
        if (agreed) EXPECT_EQ(hex(point), row.result);
        // A refused share must leave the output empty, so a caller has no point to go on with.
        if (!agreed) EXPECT_TRUE(point.empty());
    }
}

TEST(CpaceTest, CodesAreSixDigitsOverTheWholeRange) {
    std::set<std::string> seen;
    int lowHalf = 0;
    for (int i = 0; i < 2000; ++i) {
        std::string code;
        ASSERT_TRUE(cpace::randomCode(&code));
        // Small numbers must keep their leading zeros: 42 has to come out as "000042".
        ASSERT_EQ(code.size(), 6u);
        ASSERT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
        seen.insert(code);
        // Adds one for a first digit of 0 to 4, which half of an even range has.
        lowHalf += code[0] < '5';
    }
    // 2,000 draws of 10^6 repeat about twice (Poisson); fifteen repeats would be a fault (odds near 10^-9);
    // the first digit splits near half (binomial, 8 standard deviations either side).
    EXPECT_GT(seen.size(), 1985u);
    // The expected count is 1,000 with a standard deviation of about 22.4, and eight of those are
    // about 179, hence the limits of 820 and 1,180.
    EXPECT_GT(lowHalf, 820);
    EXPECT_LT(lowHalf, 1180);
}

}  // namespace
