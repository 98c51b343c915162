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
        SCOPED_TRACE(c.chain);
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

// A record in the verifier's terms is read by its error codes, not by the
// chain engine's bits of the same value; a record of terms not known here
// leaves the chain untrusted.
TEST(SignatureVerdict, EachRecordInItsOwnTerms)
{
    namespace VE = COS::VerifyError;
    const struct {
        std::uint32_t kind;
        std::uint64_t chain;
        const char* word;
        const char* chainText;
    } cases[] = {
        {1, 0, "valid", "trusted"},
        {1, VE::kExpired, "untrusted", "expired"},
        {1, VE::kNotYetValid, "untrusted", "expired"},
        {1, VE::kUnableToGetLocalIssuer, "untrusted", "untrusted root"},
        {1, VE::kSelfSignedLeaf | VE::kUntrusted, "untrusted", "untrusted root"},
        {1, VE::kRevoked, "invalid", "revoked"},
        {1, VE::kCertSignatureFailure, "invalid", "not valid"},
        // No revocation check is asked for: a list that could not be had is
        // no reservation.
        {1, VE::kUnableToGetCrl, "valid", "trusted"},
        // The same bits mean other things in the chain engine's terms.
        {1, VE::kUnableToDecryptCrlSignature, "invalid", "not valid"},
        {0, CE::kUntrustedRoot, "untrusted", "untrusted root"},
        {1, VE::kUnableToDecodeIssuerKey, "invalid", "not valid"},
        {0, CE::kRevocationStatusUnknown, "valid", "trusted"},
        // Code 0 is no error.
        {1, VE::kOk, "valid", "trusted"},
        {7, 0, "valid", "trusted"},
        {7, CE::kNotTimeValid, "untrusted", "unknown status"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.chain));
        COS::SignatureStatus status;
        status.coversWholeFile = true;
        COS::SignerStatus signer;
        signer.signatureMatches = true;
        signer.reserved = c.kind;
        signer.chainErrors = c.chain;
        status.signers.push_back(signer);
        const COS::SignatureVerdict v = COS::JudgeSignature(status);
        EXPECT_STREQ(v.Word(), c.word);
        EXPECT_EQ(v.ChainText(), c.chainText);
    }
}

}  // namespace
