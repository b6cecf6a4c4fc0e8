/*
 * Converts parameter values between their own range and the normalised range 0..1 through a shape
 * object, keeps every stored value stepped and inside the range, and turns values into text. Init
 * fills in range, step, precision and shape, then constrains the default and stores it; the
 * InitBool, InitEnum and InitDouble wrappers fix the type and flags. ToNormalized and
 * FromNormalized both pass through Constrain and a clamp to 0..1. GetDisplay prefers a registered
 * text for the exact value, else formats the number.
 */
#include "framework/iparam.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace iplug {

namespace {
const char* orEmpty(const char* s) { return s ? s : ""; }

double clampToRange(double v, double lo, double hi) {
  // std::max and std::min would pass a NaN straight through, so it is mapped to the bottom of the
  // range here.
  if (std::isnan(v)) return lo;
  return std::min(std::max(v, lo), hi);
}
}  // namespace

double IParam::ShapeLinear::NormalizedToValue(double n, const IParam& param) const {
  return param.mMin + n * (param.mMax - param.mMin);
}

double IParam::ShapeLinear::ValueToNormalized(double v, const IParam& param) const {
  const double range = param.mMax - param.mMin;
  // A zero range (min equal to max) maps every value to 0 instead of dividing by zero.
  return range > 0.0 ? (v - param.mMin) / range : 0.0;
}

void IParam::ShapeExp::Init(const IParam& param) {
  // A range that does not start above zero has no logarithm; the smallest positive
  // double stands in for its bottom so the mapping stays finite.
  const double lo = param.mMin > 0.0 ? param.mMin : 1e-300;
  const double hi = std::max(param.mMax, lo);
  mAdd = std::log(lo);
  // For 20..20000, mAdd = log 20 and mMul = log 1000, so n = 0.5 gives 20 * sqrt(1000), about
  // 632.5.
  mMul = std::log(hi / lo);
}

double IParam::ShapeExp::NormalizedToValue(double n, const IParam&) const { return std::exp(mAdd + n * mMul); }

double IParam::ShapeExp::ValueToNormalized(double v, const IParam&) const {
  // A zero mMul (equal bounds), a value of zero or below, or a NaN has no logarithm to invert and
  // gives 0.
  if (mMul <= 0.0 || !(v > 0.0)) return 0.0;
  return (std::log(v) - mAdd) / mMul;
}

IParam::IParam() : mShape(std::make_unique<ShapeLinear>()) {}

void IParam::Init(EParamType type, const char* name, double defaultValue, double minValue, double maxValue, double step,
                  const char* label, int flags, const char* group, const Shape& shape, EParamUnit unit) {
  mType = type;
  mName = orEmpty(name);
  mLabel = orEmpty(label);
  mGroup = orEmpty(group);
  mFlags = flags;
  mUnit = unit;
  mMin = minValue;
  // An inverted range collapses to the single value minValue.
  mMax = std::max(minValue, maxValue);
  mStep = step > 0.0 ? step : 1.0;
  mDisplayPrecision = 0;
  // Counts the decimal places of the step: 0.01 is fractional, then 0.1 is fractional, then 1 is
  // whole, giving 2. The cap of 15 ends the loop for a step that never becomes whole.
  for (double s = mStep; mDisplayPrecision < 15 && std::fabs(s - std::round(s)) > 1e-9; s *= 10.0) ++mDisplayPrecision;
  mShape = shape.Clone();
  // Runs after mMin and mMax are set, because ShapeExp::Init reads them.
  mShape->Init(*this);
  mDisplayTexts.clear();
  mDefault = Constrain(defaultValue);
  Set(mDefault);
}

void IParam::InitBool(const char* name, bool defaultValue, const char* label, int flags, const char* group,
                      const char* offText, const char* onText) {
  Init(kTypeBool, name, defaultValue ? 1.0 : 0.0, 0.0, 1.0, 1.0, label, flags | kFlagStepped, group, ShapeLinear(),
       kUnitCustom);
  SetDisplayText(0.0, offText);
  SetDisplayText(1.0, onText);
}

void IParam::InitEnum(const char* name, int defaultValue, int nEnums, const char* label, int flags, const char* group) {
  // nEnums of 0 or less gives the one-value range 0..0.
  Init(kTypeEnum, name, defaultValue, 0.0, std::max(nEnums - 1, 0), 1.0, label, flags | kFlagStepped, group,
       ShapeLinear(), kUnitCustom);
}

void IParam::InitDouble(const char* name, double defaultValue, double minValue, double maxValue, double step,
                        const char* label, int flags, const char* group, const Shape& shape, EParamUnit unit) {
  Init(kTypeDouble, name, defaultValue, minValue, maxValue, step, label, flags, group, shape, unit);
}

void IParam::SetDisplayText(double value, const char* text) {
  for (auto& entry : mDisplayTexts) {
    // An exact match replaces the text, so each value has at most one entry.
    if (entry.value == value) {
      entry.text = orEmpty(text);
      return;
    }
  }
  mDisplayTexts.push_back({value, orEmpty(text)});
}

double IParam::Constrain(double value) const {
  double v = value;
  // Rounds to multiples of the step counted from zero, not from mMin: with step 0.25, 0.6 becomes
  // 0.5. An infinity skips rounding and is clamped to a bound.
  if (GetStepped() && std::isfinite(v)) v = std::round(v / mStep) * mStep;
  return clampToRange(v, mMin, mMax);
}

double IParam::ToNormalized(double value) const {
  return clampToRange(mShape->ValueToNormalized(Constrain(value), *this), 0.0, 1.0);
}

double IParam::FromNormalized(double normalized) const {
  return Constrain(mShape->NormalizedToValue(clampToRange(normalized, 0.0, 1.0), *this));
}

const char* IParam::GetDisplayTextAtIdx(int idx, double* value) const {
  if (idx < 0 || idx >= NDisplayTexts()) return nullptr;
  if (value) *value = mDisplayTexts[static_cast<std::size_t>(idx)].value;
  return mDisplayTexts[static_cast<std::size_t>(idx)].text.c_str();
}

const char* IParam::GetDisplayText(double value) const {
  for (const auto& entry : mDisplayTexts)
    if (entry.value == value) return entry.text.c_str();
  return nullptr;
}

std::string IParam::GetDisplay(double value, bool normalized) const {
  // Constraining first lets a near value find its text: 0.9999 on a stepped bool rounds to 1 and
  // shows the on text.
  const double v = normalized ? FromNormalized(value) : Constrain(value);
  if (const char* text = GetDisplayText(v)) return text;
  char buf[64];
  if (mType == kTypeDouble) std::snprintf(buf, sizeof buf, "%.*f", mDisplayPrecision, v);
  else std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v));
  return buf;
}

}  // namespace iplug
