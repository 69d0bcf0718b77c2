#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace zerbin::model
{
/// A sum of doubles and of products of doubles kept exactly, as an expansion: components of
/// increasing magnitude that do not overlap, whose exact sum is the sum (Shewchuk's growing
/// expansion, zero components dropped). Each product enters as its rounded value and its exact
/// error (fma). Its sign is the sign of its largest component, so it tells exactly on which side of
/// a bound a row's activity lies, where a rounded sum of terms of 1e12 (units in the last place of
/// 1.2e-4) cannot tell a violation of 1e-6 from none. Exact as long as no product underflows (below
/// about 1e-292) or overflows.
class ExactSum
{
public:
    void add(double x)
    {
        if (x == 0.0)
            return;
        std::size_t kept = 0;
        double carry = x;
        for (double const component : components_)
        {
            double const sum = carry + component;
            double const virtualPart = sum - carry;
            double const error = (carry - (sum - virtualPart)) + (component - virtualPart);
            carry = sum;
            if (error != 0.0)
                components_[kept++] = error;
        }
        components_.resize(kept);
        if (carry != 0.0)
            components_.push_back(carry);
    }
    void addProduct(double a, double b)
    {
        double const product = a * b;
        add(product);
        add(std::fma(a, b, -product));
    }
    /// Adds a * b * c, c a count or another factor: b * c split exactly first.
    void addProduct(double a, double b, double c)
    {
        double const product = b * c;
        addProduct(a, product);
        addProduct(a, std::fma(b, c, -product));
    }

    /// Takes another exact sum away, exactly.
    void subtract(ExactSum const& other)
    {
        for (double const component : other.components_)
            add(-component);
    }

    /// -1, 0 or 1: the sign of the exact sum.
    [[nodiscard]] int sign() const
    {
        if (components_.empty())
            return 0;
        return components_.back() > 0.0 ? 1 : -1;
    }
    /// The exact sum rounded (to within a unit or so in its last place).
    [[nodiscard]] double value() const
    {
        double sum = 0.0;
        for (double const component : components_)
            sum += component;
        return sum;
    }

private:
    std::vector<double> components_;
};
}  // namespace zerbin::model
