// A signature's validation told part by part, for every place that reports
// it (the tool's verify, the reader's signature panel and cards).
#include "varn/cos/sign/SignTypes.h"

namespace Corvane::Varn::COS {

namespace {

// Engine bits that say no trusted anchor was reached. A bit found in none of the four engine masks
// counts as broken in JudgeSignature.
constexpr std::uint64_t kUntrustedBits = ChainError::kUntrustedRoot | ChainError::kPartialChain;
constexpr std::uint64_t kExpiredBits = ChainError::kNotTimeValid;
constexpr std::uint64_t kRevokedBits = ChainError::kRevoked | ChainError::kExplicitDistrust;
// No revocation check is asked for: an unknown revocation status says nothing.
constexpr std::uint64_t kIgnoredBits = ChainError::kRevocationStatusUnknown;

// The same four kinds in the verifier's error codes.
constexpr std::uint64_t kVerifyUntrustedBits = VerifyError::kUnableToGetIssuer | VerifyError::kSelfSignedLeaf |
                                               VerifyError::kSelfSignedInChain | VerifyError::kUnableToGetLocalIssuer |
                                               VerifyError::kUnableToVerifyLeaf | VerifyError::kUntrusted;
constexpr std::uint64_t kVerifyExpiredBits = VerifyError::kNotYetValid | VerifyError::kExpired;
constexpr std::uint64_t kVerifyRevokedBits = VerifyError::kRevoked | VerifyError::kRejected;
// kOk is bit 0, the success code written as a bit; it has to be masked out here or a good record
// would count as broken.
constexpr std::uint64_t kVerifyIgnoredBits = VerifyError::kOk | VerifyError::kUnableToGetCrl;

}  // namespace

const char* SignatureVerdict::Word() const
{
    switch (overall) {
    case kValid: return "valid";
    case kUpdated: return "updated";
    case kUntrusted: return "untrusted";
    default: return "invalid";
    }
}

std::string SignatureVerdict::ChainText() const
{
    // Tests the same five flags as ChainTrusted, so "trusted" comes out exactly when that returns
    // true; a new flag belongs in both.
    std::string out;
    const auto add = [&](bool on, const char* what) {
        if (!on) return;
        if (!out.empty()) out += ", ";
        out += what;
    };
    add(broken, "not valid");
    add(revoked, "revoked");
    add(untrustedRoot, "untrusted root");
    add(expired, "expired");
    add(unknownStatus, "unknown status");
    return out.empty() ? "trusted" : out;
}

// Folds all signers into one verdict: digest matches are and-ed and chain failures or-ed, so one
// bad signer spoils the whole signature.
SignatureVerdict JudgeSignature(const SignatureStatus& status)
{
    SignatureVerdict v;
    // Without signers this starts false, and the verdict ends as kInvalid.
    v.digestMatches = !status.signers.empty();
    for (const SignerStatus& signer : status.signers) {
        v.digestMatches = v.digestMatches && signer.signatureMatches;
        const std::uint64_t bits = signer.chainErrors;
        // Each record is read in its own terms; one in terms not known here
        // is no trust.
        const bool verifier = signer.reserved == kVerifierStatus;
        // The signer's digest match is already counted above; only its bits are left unread.
        if (!verifier && signer.reserved != kChainEngineStatus) {
            v.unknownStatus = v.unknownStatus || bits != 0;
            continue;
        }
        const std::uint64_t untrusted = verifier ? kVerifyUntrustedBits : kUntrustedBits;
        const std::uint64_t expired = verifier ? kVerifyExpiredBits : kExpiredBits;
        const std::uint64_t revoked = verifier ? kVerifyRevokedBits : kRevokedBits;
        const std::uint64_t ignored = verifier ? kVerifyIgnoredBits : kIgnoredBits;
        v.untrustedRoot = v.untrustedRoot || (bits & untrusted) != 0;
        v.expired = v.expired || (bits & expired) != 0;
        v.revoked = v.revoked || (bits & revoked) != 0;
        // What no mask claims is broken. Engine bits 0x28 are 0x20, untrusted root, and 0x8, in no
        // mask: both flags are set and the verdict is kInvalid.
        v.broken = v.broken || (bits & ~(untrusted | expired | revoked | ignored)) != 0;
    }
    v.changedAfterSigning = !status.coversWholeFile;
    // Tested from worst to mildest, so an expired certificate in a file changed later gives
    // kUntrusted, while changedAfterSigning stays set for callers that report it.
    if (!v.digestMatches || v.broken || v.revoked) v.overall = SignatureVerdict::kInvalid;
    else if (v.untrustedRoot || v.expired || v.unknownStatus) v.overall = SignatureVerdict::kUntrusted;
    else if (v.changedAfterSigning) v.overall = SignatureVerdict::kUpdated;
    else v.overall = SignatureVerdict::kValid;
    return v;
}

}  // namespace Corvane::Varn::COS
