// NaN operands: which NaN an operation gives back.
#include "x87/fpu_internal.h"

namespace repair::x87::fpu_detail {

Result PropagateNaN(Extended a, Extended b) {
  const bool a_nan = IsNaN(a);
  const bool b_nan = IsNaN(b);
  const bool a_signaling = IsSignalingNaN(a);
  const bool b_signaling = IsSignalingNaN(b);
  const std::uint16_t flags = (a_signaling || b_signaling) ? kExInvalid : 0;
  Extended qa = a;
  Extended qb = b;
  qa.significand |= kQuietBit;
  qb.significand |= kQuietBit;
  if (!b_nan) return {qa, flags};
  if (!a_nan) return {qb, flags};
  // A quiet NaN beside a signalling one wins; two of a kind: the larger
  // significand, on a tie the positive one.
  if (a_signaling != b_signaling) return {a_signaling ? qb : qa, flags};
  if (qa.significand != qb.significand) return {qa.significand > qb.significand ? qa : qb, flags};
  return {qa.sign() ? qb : qa, flags};
}

}  // namespace repair::x87::fpu_detail
