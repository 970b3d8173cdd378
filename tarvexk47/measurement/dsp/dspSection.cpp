#include "measurement/dsp/dspSection.h"

#include <algorithm>

namespace {

// Polynomials of degree <= 4, coefficients from the constant term up.
struct Poly {
    int degree = -1;
    double c[5] = {};
};

Poly constant(double v) {
    Poly p;
    p.degree = 0;
    p.c[0] = v;
    return p;
}

Poly multiply(const Poly& a, const Poly& b) {
    Poly r;
    r.degree = a.degree + b.degree;
    for (int i = 0; i <= a.degree; ++i)
        for (int j = 0; j <= b.degree; ++j) r.c[i + j] += a.c[i] * b.c[j];
    return r;
}

Poly power(const Poly& a, int e) {
    Poly r = constant(1.0);
    for (int i = 0; i < e; ++i) r = multiply(r, a);
    return r;
}

void addScaled(Poly& into, const Poly& p, double scale) {
    into.degree = std::max(into.degree, p.degree);
    for (int i = 0; i <= p.degree; ++i) into.c[i] += scale * p.c[i];
}

// sum of coef[j] A^j B^(degree - j): the prototype polynomial with p = A / B, times B^degree.
Poly substitute(const double* coef, int degree, const Poly& a, const Poly& b) {
    Poly r = constant(0.0);
    for (int j = 0; j <= degree; ++j) addScaled(r, multiply(power(a, j), power(b, degree - j)), coef[j]);
    return r;
}

// Q(s) with s = (1 - z^-1) / (1 + z^-1), times (1 + z^-1)^order, as a polynomial in z^-1.
Poly bilinear(const Poly& q, int order) {
    const Poly minus{1, {1.0, -1.0}};
    const Poly plus{1, {1.0, 1.0}};
    Poly r = constant(0.0);
    for (int m = 0; m <= q.degree; ++m)
        addScaled(r, multiply(power(minus, m), power(plus, order - m)), q.c[m]);
    r.degree = order;
    return r;
}

} // namespace

dspSection dspMapSection(const double* num, const double* den, int degree, std::int64_t shape,
                         double w1, double w2) {
    Poly a, b;
    switch (shape) {
    case kDspLowpass: // p = s / W
        a = Poly{1, {0.0, 1.0}};
        b = constant(w1);
        break;
    case kDspHighpass: // p = W / s
        a = constant(w1);
        b = Poly{1, {0.0, 1.0}};
        break;
    case kDspBandpass: // p = (s^2 + W1 W2) / (s (W2 - W1))
        a = Poly{2, {w1 * w2, 0.0, 1.0}};
        b = Poly{1, {0.0, w2 - w1}};
        break;
    default: // bandstop: p = s (W2 - W1) / (s^2 + W1 W2)
        a = Poly{1, {0.0, w2 - w1}};
        b = Poly{2, {w1 * w2, 0.0, 1.0}};
        break;
    }
    const int order = degree * (dspIsBandShape(shape) ? 2 : 1);
    const Poly zNum = bilinear(substitute(num, degree, a, b), order);
    const Poly zDen = bilinear(substitute(den, degree, a, b), order);
    dspSection s;
    s.order = order;
    for (int i = 0; i <= order; ++i) {
        s.b[i] = zNum.c[i] / zDen.c[0];
        s.a[i] = zDen.c[i] / zDen.c[0];
    }
    s.a[0] = 1.0;
    return s;
}

void dspRunSection(const dspSection& section, double* data, std::int64_t n) {
    const int m = section.order;
    double xs[5] = {}, ys[5] = {}; // xs[j], ys[j]: input and output j samples back
    for (std::int64_t i = 0; i < n; ++i) {
        const double x = data[i];
        double y = section.b[0] * x;
        for (int j = 1; j <= m; ++j) y += section.b[j] * xs[j] - section.a[j] * ys[j];
        for (int j = m; j > 1; --j) {
            xs[j] = xs[j - 1];
            ys[j] = ys[j - 1];
        }
        xs[1] = x;
        ys[1] = y;
        data[i] = y;
    }
}
