// Text library start-up.
namespace Corvane::Glyx {}
