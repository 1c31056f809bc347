// Properties of whole figures: the mirror symmetries of the curve, and how
// closely the double and the extended wide formats agree sample by sample.
#include "Figures.h"
#include "GeometryTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace curves::test {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// One binary32 step at the magnitude of an extent.
double StepAt(float extent)
{
    const float e = std::fabs(extent);
    return double(std::nextafter(e, kInf)) - double(e);
}

// Every value of a sweep, and a stretch of an animation near its end where
// the angles reach hundreds of thousands of radians.
template <class A>
std::vector<float> FigureTimes()
{
    std::vector<float> times;
    ForEachSweepValue<A>([&](float t) { times.push_back(t); });
    const Stage late = AnimationStageAt<A>(99000);
    times.push_back(late.t);
    ForEachAnimationStep<A>(
        {late.step + 1, late.step + 19999}, [&](std::uint64_t, float t) { times.push_back(t); }, late);
    return times;
}

template <class A>
class Mirrors : public testing::Test {
protected:
    static void SetUpTestSuite() { times_ = new std::vector<float>(FigureTimes<A>()); }
    static void TearDownTestSuite()
    {
        delete times_;
        times_ = nullptr;
    }
    static const std::vector<float>& Times() { return *times_; }
    static inline std::vector<float>* times_ = nullptr;

    static constexpr float kW = 151;  // W/2 and H differ from each other
    static constexpr float kH = 150;
    static constexpr float kFrequencies[6] = {1, 75, 150, -37, 80.5f, 0.25f};
};
TYPED_TEST_SUITE(Mirrors, WideFormats);

TYPED_TEST(Mirrors, ZeroFrequencyPinsTheCoordinate)
{
    using A = TypeParam;
    const float w = this->kW, h = this->kH;
    for (float k : this->kFrequencies) {
        for (float t : this->Times()) {
            ASSERT_PRED_FORMAT2(SameFloat, A::CurvePoint(t, 0, k, w, h).x, w / 2) << "t = " << t << ", ky = " << k;
            ASSERT_PRED_FORMAT2(SameFloat, A::CurvePoint(t, k, 0, w, h).y, h) << "t = " << t << ", kx = " << k;
        }
    }
}

TYPED_TEST(Mirrors, NegatingKyChangesNothing)
{
    using A = TypeParam;
    const float w = this->kW, h = this->kH;
    for (float k : this->kFrequencies) {
        for (float t : this->Times()) {
            ASSERT_PRED_FORMAT2(SamePoint, A::CurvePoint(t, 30, -k, w, h), A::CurvePoint(t, 30, k, w, h))
                << "t = " << t << ", ky = " << k;
            ASSERT_PRED_FORMAT2(SamePoint, A::InnerCurvePoint(t, 30, -k, w, h), A::InnerCurvePoint(t, 30, k, w, h))
                << "t = " << t << ", ky = " << k;
        }
    }
}

// x(kx) and x(-kx) lie W/2 ± the same swing, each rounded once.
TYPED_TEST(Mirrors, NegatingKxMirrorsXAboutTheCentre)
{
    using A = TypeParam;
    const float w = this->kW, h = this->kH;
    for (float k : this->kFrequencies) {
        for (float t : this->Times()) {
            const double sum = double(A::CurvePoint(t, k, 40, w, h).x) + double(A::CurvePoint(t, -k, 40, w, h).x);
            ASSERT_LE(std::fabs(sum - w), StepAt(w)) << "t = " << t << ", kx = " << k;
        }
    }
}

// Double and extended precision round the same wide results to binary32 in
// all but rare samples: where a result lies within the double's error of a
// binary32 rounding boundary, or where 1 + cos nearly cancels.  Where they
// part, they part by no more than one binary32 step at the figure's scale,
// and a channel by no more than one.  Identical points give identical colours.
class FormatComparison {
public:
    FormatComparison(float w, float h) : stepX_(StepAt(w)), stepY_(StepAt(h)) {}

    void Add(float tDouble, float tLong, std::initializer_list<Point> fromDouble, std::initializer_list<Point> fromLong,
             std::initializer_list<Colour> colourDouble, std::initializer_list<Colour> colourLong)
    {
        ++samples_;
        if (Bits(tDouble) != Bits(tLong))
            return Fault("parameters part", tDouble);
        bool same = true;
        for (auto d = fromDouble.begin(), l = fromLong.begin(); d != fromDouble.end(); ++d, ++l) {
            same = same && Bits(d->x) == Bits(l->x) && Bits(d->y) == Bits(l->y);
            if (std::fabs(double(d->x) - double(l->x)) > stepX_ || std::fabs(double(d->y) - double(l->y)) > stepY_)
                return Fault("points part by more than a step", tDouble, *d, *l);
        }
        for (auto d = colourDouble.begin(), l = colourLong.begin(); d != colourDouble.end(); ++d, ++l) {
            if (same ? !(*d == *l) : !ChannelsWithinOne(*d, *l))
                return Fault(same ? "same points, different colours" : "channels part by more than one", tDouble);
        }
        if (!same)
            ++parted_;
    }

    testing::AssertionResult Verdict() const
    {
        // A format that narrowed an intermediate to 32 bits would part in most samples.
        if (faults_ == 0 && parted_ * 100 <= samples_)
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << faults_ << " faults, first: " << first_ << "; " << parted_ << " of " << samples_ << " samples part";
    }

private:
    static bool ChannelsWithinOne(Colour a, Colour b)
    {
        return std::abs(a.red - b.red) <= 1 && std::abs(a.green - b.green) <= 1 && std::abs(a.blue - b.blue) <= 1 &&
               a.alpha == b.alpha;
    }
    void Fault(const char* what, float t, Point d = {}, Point l = {})
    {
        if (faults_++ == 0) {
            std::ostringstream s;
            s << what << " at t = " << Describe(t) << ", double " << d << ", extended " << l;
            first_ = s.str();
        }
    }

    double stepX_;
    double stepY_;
    std::int64_t samples_ = 0;
    std::int64_t parted_ = 0;
    std::int64_t faults_ = 0;
    std::string first_;
};

using D = Arithmetic<double>;
using L = Arithmetic<long double>;

struct Frequencies {
    std::int32_t kx;
    std::int32_t ky;
};
constexpr Frequencies kFigures[] = {{1, 1}, {75, 75}, {30, 40}, {150, 150}, {-37, 80}};
constexpr float kW = 150;
constexpr float kH = 150;

TEST(WideFormats, AgreeOverWholeSweeps)
{
    for (const Frequencies& f : kFigures) {
        const float kx = float(f.kx), ky = float(f.ky);
        FormatComparison sweep(kW, kH);
        // The extended format's parameter steps alongside the double's.
        float tl = 0;
        ForEachSweepValue<D>([&](float td) {
            const Point pd = D::CurvePoint(td, kx, ky, kW, kH);
            const Point pl = L::CurvePoint(tl, kx, ky, kW, kH);
            sweep.Add(td, tl, {pd}, {pl}, {D::SweepColor(pd, kW, kH, f.kx, f.ky)},
                      {L::SweepColor(pl, kW, kH, f.kx, f.ky)});
            tl = L::NextParameter(tl);
        });
        EXPECT_TRUE(sweep.Verdict()) << "k = (" << f.kx << ", " << f.ky << ")";
    }
}

// One stretch of an animation as curve-dots and curve-lines step it, with the
// inner curve on the same frequencies: `steps` steps on from `from`.
void CompareAnimation(float kx, float ky, Stage from, std::uint64_t steps, FormatComparison& out)
{
    float tl = from.t;
    ForEachAnimationStep<D>(
        {from.step + 1, from.step + steps},
        [&](std::uint64_t, float td) {
            tl = L::NextParameter(tl);
            const Point od = D::CurvePoint(td, kx, ky, kW, kH), ol = L::CurvePoint(tl, kx, ky, kW, kH);
            const Point id = D::InnerCurvePoint(td, kx, ky, kW, kH), il = L::InnerCurvePoint(tl, kx, ky, kW, kH);
            out.Add(td, tl, {od, id}, {ol, il}, {D::DotColor(od, kW, kH, kx, ky), D::LineColor(od, id, kW, kH)},
                    {L::DotColor(ol, kW, kH, kx, ky), L::LineColor(ol, il, kW, kH)});
        },
        from);
}

TEST(WideFormats, AgreeOverLongStretchesOfAnimations)
{
    const Stage lateStart = AnimationStageAt<D>(99000);
    ASSERT_PRED_FORMAT2(SameFloat, lateStart.t, AnimationStageAt<L>(99000).t);
    for (const Frequencies& f : kFigures) {
        FormatComparison early(kW, kH), late(kW, kH);
        CompareAnimation(float(f.kx), float(f.ky), {}, 200000, early);
        CompareAnimation(float(f.kx), float(f.ky), lateStart, 100000, late);
        EXPECT_TRUE(early.Verdict()) << "first steps, k = (" << f.kx << ", " << f.ky << ")";
        EXPECT_TRUE(late.Verdict()) << "from t = 99000, k = (" << f.kx << ", " << f.ky << ")";
    }
}

}  // namespace
}  // namespace curves::test
