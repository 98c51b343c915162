// A validation told part by part: each case's word, chain text and whether
// the digest holds, as verify and the reader's signature cards show them.
#include <gtest/gtest.h>

#include "varn/cos/sign/SignTypes.h"

namespace {

namespace COS = Corvane::Varn::COS;
namespace CE = COS::ChainError;

TEST(SignatureVerdict, EachPartOnItsOwn)
{
    struct Case {
        bool matches;
        std::uint64_t chain;
        bool whole;
        const char* word;
        const char* chainText;
    };
    const Case cases[] = {
        {true, 0, true, "valid", "trusted"},
        {true, 0, false, "updated", "trusted"},
        {true, CE::kUntrustedRoot, true, "untrusted", "untrusted root"},
        {true, CE::kPartialChain | CE::kNotTimeValid, false, "untrusted", "untrusted root, expired"},
        // A changed byte inside the signed range, whoever signed.
        {false, 0, true, "invalid", "trusted"},
        {false, CE::kUntrustedRoot, true, "invalid", "untrusted root"},
        {true, CE::kRevoked, true, "invalid", "revoked"},
        {true, CE::kSignatureNotValid, true, "invalid", "not valid"},
        // No revocation check is asked for: an unknown status is no reservation.
        {true, CE::kRevocationStatusUnknown, true, "valid", "trusted"},
    };
    for (const Case& c : cases) {
        COS::SignatureStatus status;
        status.coversWholeFile = c.whole;
        COS::SignerStatus signer;
        signer.signatureMatches = c.matches;
        signer.chainErrors = c.chain;
        status.signers.push_back(signer);
        const COS::SignatureVerdict v = COS::JudgeSignature(status);
        EXPECT_STREQ(v.Word(), c.word) << c.word << " " << c.chain;
        EXPECT_EQ(v.ChainText(), c.chainText) << c.word << " " << c.chain;
        EXPECT_EQ(v.digestMatches, c.matches);
        EXPECT_EQ(v.changedAfterSigning, !c.whole);
    }
    // Without a signer nothing holds.
    EXPECT_STREQ(COS::JudgeSignature(COS::SignatureStatus{}).Word(), "invalid");
}

}  // namespace
