// A signature's validation told part by part, for every place that reports
// it (the tool's verify, the reader's signature panel and cards).
#include "varn/cos/sign/SignTypes.h"

namespace Corvane::Varn::COS {

namespace {

constexpr std::uint64_t kUntrustedBits = ChainError::kUntrustedRoot | ChainError::kPartialChain;
constexpr std::uint64_t kExpiredBits = ChainError::kNotTimeValid;
constexpr std::uint64_t kRevokedBits = ChainError::kRevoked | ChainError::kExplicitDistrust;
// No revocation check is asked for: an unknown revocation status says nothing.
constexpr std::uint64_t kIgnoredBits = ChainError::kRevocationStatusUnknown;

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
    return out.empty() ? "trusted" : out;
}

SignatureVerdict JudgeSignature(const SignatureStatus& status)
{
    SignatureVerdict v;
    v.digestMatches = !status.signers.empty();
    for (const SignerStatus& signer : status.signers) {
        v.digestMatches = v.digestMatches && signer.signatureMatches;
        const std::uint64_t bits = signer.chainErrors;
        v.untrustedRoot = v.untrustedRoot || (bits & kUntrustedBits) != 0;
        v.expired = v.expired || (bits & kExpiredBits) != 0;
        v.revoked = v.revoked || (bits & kRevokedBits) != 0;
        v.broken = v.broken || (bits & ~(kUntrustedBits | kExpiredBits | kRevokedBits | kIgnoredBits)) != 0;
    }
    v.changedAfterSigning = !status.coversWholeFile;
    if (!v.digestMatches || v.broken || v.revoked) v.overall = SignatureVerdict::kInvalid;
    else if (v.untrustedRoot || v.expired) v.overall = SignatureVerdict::kUntrusted;
    else if (v.changedAfterSigning) v.overall = SignatureVerdict::kUpdated;
    else v.overall = SignatureVerdict::kValid;
    return v;
}

}  // namespace Corvane::Varn::COS
