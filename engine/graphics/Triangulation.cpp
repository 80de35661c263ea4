// Polygon triangulation by y-monotone pieces and curve flattening. Every loop
// is bounded: bad input ends with a level-3 log line, never a hang.
#include "engine/graphics/Triangulation.h"

#include "engine/core/Log.h"
#include "engine/core/Queries.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

namespace VQ {

namespace {

enum class Kind { Start, End, Regular, Split, Merge };

// Sweep order: p before q when p is higher, or as high and further left.
bool above(Vec2 p, Vec2 q) { return p.y > q.y || (p.y == q.y && p.x < q.x); }

std::vector<int> sweepOrder(const std::vector<Vec2>& P) {
    std::vector<int> order(P.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return above(P[a], P[b]); });
    return order;
}

// Directed edge graph over vertex indices; ordered so that every choice
// below is deterministic.
class EdgeGraph {
public:
    explicit EdgeGraph(int n) : targets(n) {}
    void add(int a, int b) {
        if (targets[a].insert(b).second) ++count;
    }
    void addBoth(int a, int b) { add(a, b); add(b, a); }
    bool remove(int a, int b) {
        if (targets[a].erase(b) == 0) return false;
        --count;
        return true;
    }
    bool has(int a, int b) const { return targets[a].count(b) != 0; }
    bool adjacent(int a, int b) const { return has(a, b) || has(b, a); }
    const std::set<int>& out(int a) const { return targets[a]; }
    int edgeCount() const { return count; }
    int size() const { return int(targets.size()); }

private:
    std::vector<std::set<int>> targets;
    int count = 0;
};

struct StatusEdge {
    int first;
    int second;
    int anchor;
};

float edgeXAt(const std::vector<Vec2>& P, const StatusEdge& e, float y) {
    Vec2 a = P[e.first], b = P[e.second];
    if (a.x == b.x) return a.x;
    if (a.y == b.y) return std::max(a.x, b.x);
    return b.x + (y - b.y) / (a.y - b.y) * (a.x - b.x);
}

// The sweep that records the diagonals cutting the polygon into y-monotone
// pieces. Returns false when the polygon is not one it can handle.
bool makeMonotone(const std::vector<Vec2>& P, const std::vector<Kind>& kinds,
                  std::vector<std::pair<int, int>>& diagonals) {
    const int n = int(P.size());
    std::vector<StatusEdge> status;
    bool ok = true;

    auto leftOf = [&](int v) -> StatusEdge* {
        StatusEdge* best = nullptr;
        float bestX = 0.0f;
        for (StatusEdge& e : status) {
            float x = edgeXAt(P, e, P[v].y);
            if (x < P[v].x && (best == nullptr || x > bestX)) {
                best = &e;
                bestX = x;
            }
        }
        if (best == nullptr) ok = false;
        return best;
    };
    auto endingAt = [&](int v) -> std::vector<StatusEdge>::iterator {
        return std::find_if(status.begin(), status.end(), [&](const StatusEdge& e) { return e.first == v || e.second == v; });
    };
    auto fixUp = [&](int v, int anchor) {
        if (kinds[anchor] == Kind::Merge) diagonals.emplace_back(v, anchor);
    };

    for (int v : sweepOrder(P)) {
        const StatusEdge own{v, (v + 1) % n, v};
        switch (kinds[v]) {
        case Kind::Start:
            status.push_back(own);
            break;
        case Kind::End: {
            auto e = endingAt(v);
            if (e == status.end()) { ok = false; break; }
            fixUp(v, e->anchor);
            status.erase(e);
            break;
        }
        case Kind::Split: {
            StatusEdge* left = leftOf(v);
            if (left) {
                diagonals.emplace_back(v, left->anchor);
                left->anchor = v;
            }
            status.push_back(own);
            break;
        }
        case Kind::Merge: {
            if (StatusEdge* left = leftOf(v)) {
                fixUp(v, left->anchor);
                left->anchor = v;
            }
            auto e = endingAt(v);
            if (e == status.end()) { ok = false; break; }
            fixUp(v, e->anchor);
            status.erase(e);
            break;
        }
        case Kind::Regular: {
            auto e = endingAt(v);
            if (e != status.end()) {
                fixUp(v, e->anchor);
                *e = own;
            } else if (StatusEdge* left = leftOf(v)) {
                fixUp(v, left->anchor);
                left->anchor = v;
            }
            break;
        }
        }
    }
    return ok;
}

// Walks the polygon edges and diagonals into pieces (each counter-clockwise).
// Returns false when the walk cannot close a piece; the pieces finished so
// far are kept.
bool splitIntoPieces(const std::vector<Vec2>& P, const std::vector<std::pair<int, int>>& diagonals,
                     std::vector<std::vector<Vec2>>& pieces) {
    const int n = int(P.size());
    EdgeGraph graph(n);
    for (int i = 0; i < n; ++i) graph.add(i, (i + 1) % n);
    for (auto [a, b] : diagonals) {
        if (a != b) graph.addBoth(a, b);
    }
    while (graph.edgeCount() > 0) {
        int k = -1;
        for (int i = 0; i < n && k < 0; ++i) {
            if (graph.out(i).size() == 1) k = i;
        }
        if (k < 0) return false;
        const int first = *graph.out(k).begin();
        int prev = k, cur = first;
        std::vector<Vec2> piece;
        // Every step removes one edge, so a piece can take no more steps than
        // there are edges.
        int budget = graph.edgeCount();
        while (true) {
            const std::set<int>& targets = graph.out(cur);
            if (targets.empty() || budget-- <= 0) return false;
            int next = -1;
            if (targets.size() == 1) {
                next = *targets.begin();
            } else {
                float best = 0.0f;
                for (int c : targets) {
                    if (c == prev) continue;
                    float angle = turnAngle(P[prev], P[cur], P[c]);
                    if (next < 0 || angle < best) {
                        next = c;
                        best = angle;
                    }
                }
            }
            graph.remove(cur, next);
            piece.push_back(P[cur]);
            prev = cur;
            cur = next;
            if (next == first) break;
        }
        pieces.push_back(std::move(piece));
    }
    return true;
}

// The stack method on one y-monotone piece, then the triangles read off the
// resulting graph. Returns false when the piece turns out not to be monotone
// and counter-clockwise; the triangles read so far are kept.
bool triangulateMonotone(const std::vector<Vec2>& Q, std::vector<Triangle2>& out) {
    const int m = int(Q.size());
    if (m < 3) return true;
    if (m == 3) {
        out.push_back({Q[0], Q[1], Q[2]});
        return true;
    }
    const std::vector<int> s = sweepOrder(Q);
    EdgeGraph graph(m);
    for (int i = 0; i < m; ++i) graph.add(i, (i + 1) % m);

    std::vector<int> stack{s[0], s[1]};
    bool chain = s[1] == (s[0] == 0 ? m - 1 : s[0] - 1);
    for (int j = 2; j < m; ++j) {
        const int u = s[j];
        const int t = stack.back();
        if (!graph.adjacent(u, t)) {
            for (std::size_t i = 1; i < stack.size(); ++i) graph.addBoth(u, stack[i]);
            stack = {t, u};
            chain = !chain;
        } else {
            while (stack.size() >= 2) {
                const int top = stack.back();
                const int a = stack[stack.size() - 2];
                if (graph.adjacent(u, a)) break;
                float angle = (!graph.adjacent(u, top) || !chain) ? turnAngle(Q[a], Q[top], Q[u])
                                                                   : turnAngle(Q[u], Q[top], Q[a]);
                if (!(angle < Pi)) break;
                graph.addBoth(u, a);
                stack.pop_back();
            }
            stack.push_back(u);
        }
    }

    // Read-off: each step removes three edges or gives up.
    while (graph.edgeCount() > 0) {
        int a = 0;
        while (graph.out(a).empty()) ++a;
        const int b = *graph.out(a).begin();
        int c = -1;
        for (int candidate : graph.out(b)) {
            if (!graph.has(candidate, a)) continue;
            Vec2 ab = Q[b] - Q[a], ac = Q[candidate] - Q[a];
            if (ab.x * ac.y - ab.y * ac.x > 0.0f) {
                c = candidate;
                break;
            }
        }
        if (c < 0) return false;
        out.push_back({Q[a], Q[b], Q[c]});
        graph.remove(a, b);
        graph.remove(b, c);
        graph.remove(c, a);
    }
    return true;
}

// Where c lies from the line a -> b: positive to the left, 0 on it. Doubles
// hold the products of float differences without rounding them away.
double orientation(Vec2 a, Vec2 b, Vec2 c) {
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

// Whether c, known to lie on the line a -> b, lies within the segment.
bool withinSegment(Vec2 a, Vec2 b, Vec2 c) {
    return std::min(a.x, b.x) <= c.x && c.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= c.y &&
           c.y <= std::max(a.y, b.y);
}

// Whether the segments cross (each has an end on either side of the other's
// line) or lie on one line and overlap. Merely touching does not count.
bool segmentsCross(Vec2 p1, Vec2 p2, Vec2 p3, Vec2 p4) {
    const double d1 = orientation(p3, p4, p1), d2 = orientation(p3, p4, p2);
    const double d3 = orientation(p1, p2, p3), d4 = orientation(p1, p2, p4);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    if (d1 != 0 || d2 != 0) return false;
    return withinSegment(p3, p4, p1) || withinSegment(p3, p4, p2) || withinSegment(p1, p2, p3) ||
           withinSegment(p1, p2, p4);
}

// Whether any two edges cross or overlap, an edge runs straight back over its
// neighbour, or a vertex lies on an edge that does not end at it (which
// covers a point that the outline visits twice). The sweep takes such a
// polygon for simple and can cut more triangles than a simple one has, so it
// is checked first. Quadratic; outlines are short.
bool touchesOrCrossesItself(const std::vector<Vec2>& P) {
    const int n = int(P.size());
    for (int i = 0; i < n; ++i) {
        const Vec2 a = P[i], b = P[(i + 1) % n], c = P[(i + 2) % n];
        // The next edge goes straight back along this one.
        if (orientation(a, b, c) == 0 && (double(b.x) - a.x) * (double(c.x) - b.x) + (double(b.y) - a.y) * (double(c.y) - b.y) < 0)
            return true;
        const float minX = std::min(a.x, b.x), maxX = std::max(a.x, b.x);
        const float minY = std::min(a.y, b.y), maxY = std::max(a.y, b.y);
        // A vertex other than the edge's own two lying on it.
        for (int j = 0; j < n; ++j) {
            if (j == i || j == (i + 1) % n) continue;
            const Vec2 p = P[j];
            if (p.x < minX || p.x > maxX || p.y < minY || p.y > maxY) continue;
            if (orientation(a, b, p) == 0) return true;
        }
        // Neighbouring edges always share a point; the rest are compared.
        for (int j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            const Vec2 p = P[j], q = P[(j + 1) % n];
            if (std::max(p.x, q.x) < minX || std::min(p.x, q.x) > maxX || std::max(p.y, q.y) < minY ||
                std::min(p.y, q.y) > maxY)
                continue;
            if (segmentsCross(a, b, p, q)) return true;
        }
    }
    return false;
}

double signedArea(const std::vector<Vec2>& P) {
    double sum = 0.0;
    for (std::size_t i = 0; i < P.size(); ++i) {
        const Vec2& a = P[i];
        const Vec2& b = P[(i + 1) % P.size()];
        sum += double(a.x) * b.y - double(b.x) * a.y;
    }
    return sum * 0.5;
}

} // namespace

std::vector<Triangle2> triangulatePolygon(const std::vector<Vec2>& input) {
    std::vector<Triangle2> result;
    // A point repeated by its neighbour (often the first point repeated at
    // the end to close the outline) adds nothing but a zero-length edge.
    std::vector<Vec2> P;
    P.reserve(input.size());
    for (const Vec2& p : input) {
        if (P.empty() || !(p == P.back())) P.push_back(p);
    }
    while (P.size() > 1 && P.back() == P.front()) P.pop_back();
    const int n = int(P.size());
    if (n < 3) return result;
    for (const Vec2& p : P) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            logMessage(LogProblem, "triangulatePolygon: a point of the %d-point polygon is not finite; nothing drawn", n);
            return result;
        }
    }
    if (!(signedArea(P) > 0.0)) {
        logMessage(LogProblem, "triangulatePolygon: the %d-point polygon is clockwise or has no area; nothing drawn", n);
        return result;
    }
    if (touchesOrCrossesItself(P)) {
        logMessage(LogProblem, "triangulatePolygon: the %d-point polygon crosses or touches itself; nothing drawn", n);
        return result;
    }

    std::vector<Kind> kinds(n);
    bool monotone = true;
    for (int i = 0; i < n; ++i) {
        Vec2 prev = P[(i + n - 1) % n], v = P[i], next = P[(i + 1) % n];
        bool abovePrev = above(v, prev), aboveNext = above(v, next);
        if (abovePrev == aboveNext) {
            bool reflex = turnAngle(prev, v, next) > Pi;
            kinds[i] = abovePrev ? (reflex ? Kind::Split : Kind::Start) : (reflex ? Kind::Merge : Kind::End);
            if (reflex) monotone = false;
        } else {
            kinds[i] = Kind::Regular;
        }
    }

    std::vector<std::vector<Vec2>> pieces;
    bool ok = true;
    if (monotone) {
        pieces.push_back(P);
    } else {
        std::vector<std::pair<int, int>> diagonals;
        ok = makeMonotone(P, kinds, diagonals);
        ok = splitIntoPieces(P, diagonals, pieces) && ok;
    }
    for (const auto& piece : pieces) {
        if (!ok) break;
        ok = triangulateMonotone(piece, result);
    }
    if (!ok) {
        logMessage(LogProblem, "triangulatePolygon: the %d-point polygon is not simple; nothing drawn", n);
        return {};
    }
    // The triangles of a simple polygon lie inside it without overlapping,
    // so more than n - 2 of them, or a total area other than the polygon's,
    // means the sweep went wrong on a case the checks above let through:
    // better nothing than a fill that spills over the outline.
    double covered = 0.0;
    for (const Triangle2& t : result) covered += orientation(t[0], t[1], t[2]) * 0.5;
    const double area = signedArea(P);
    if (result.size() > std::size_t(n - 2) || std::fabs(covered - area) > 1e-6 * area) {
        logMessage(LogProblem, "triangulatePolygon: the %d-point polygon gave %zu triangles covering %g of its area %g; nothing drawn",
                   n, result.size(), covered, area);
        return {};
    }
    return result;
}

namespace {

// Deeper than this the pieces are far below float resolution for any sane
// curve; the bound keeps infinite or enormous coordinates from recursing for ever.
constexpr int MaxFlattenDepth = 20;

void checkTolerance(const char* who, float tolerance) {
    if (!(tolerance > 0.0f)) {
        fatalError("%s: the tolerance must be a positive number, got %g", who, double(tolerance));
    }
}

bool farApart(Vec2 a, Vec2 b, float tol) { return std::fabs(a.x - b.x) > tol || std::fabs(a.y - b.y) > tol; }
bool farApart(Vec3 a, Vec3 b, float tol) {
    return std::fabs(a.x - b.x) > tol || std::fabs(a.y - b.y) > tol || std::fabs(a.z - b.z) > tol;
}

void bezier(std::vector<Vec2>& out, Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float tol, int depth) {
    while (true) {
        Vec2 p01 = (p0 + p1) * 0.5f, p12 = (p1 + p2) * 0.5f, p23 = (p2 + p3) * 0.5f;
        Vec2 p012 = (p01 + p12) * 0.5f, p123 = (p12 + p23) * 0.5f;
        Vec2 m = (p012 + p123) * 0.5f;
        if (depth < MaxFlattenDepth && farApart(m, p0, tol)) {
            bezier(out, p0, p01, p012, m, tol, depth + 1);
        }
        out.push_back(m);
        if (depth >= MaxFlattenDepth || !farApart(p3, m, tol)) return;
        p0 = m;
        p1 = p123;
        p2 = p23;
        ++depth;
    }
}

void bezier3(std::vector<Vec3>& out, Vec3 b0, Vec3 b1, Vec3 b2, Vec3 b3, float tol, int depth) {
    Vec3 b01 = (b0 + b1) * 0.5f, b12 = (b1 + b2) * 0.5f, b23 = (b2 + b3) * 0.5f;
    Vec3 b012 = (b01 + b12) * 0.5f, b123 = (b12 + b23) * 0.5f;
    Vec3 m = (b012 + b123) * 0.5f;
    if (depth < MaxFlattenDepth && farApart(m, b0, tol)) {
        bezier3(out, b0, b01, b012, m, tol, depth + 1);
    } else {
        out.push_back(b0);
        out.push_back(m);
    }
    if (depth < MaxFlattenDepth && farApart(b3, m, tol)) {
        bezier3(out, m, b123, b23, b3, tol, depth + 1);
    } else {
        out.push_back(m);
        out.push_back(b3);
    }
}

} // namespace

void flattenBezier(std::vector<Vec2>& out, Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float tolerance) {
    checkTolerance("flattenBezier", tolerance);
    bezier(out, p0, p1, p2, p3, tolerance, 0);
}

void flattenBSpline(const std::vector<Vec3>& Q, std::vector<Vec3>& out, float tolerance) {
    checkTolerance("flattenBSpline", tolerance);
    const std::size_t n = Q.size();
    for (std::size_t i = 0; i < n; ++i) {
        Vec3 k0 = Q[i], k1 = Q[(i + 1) % n], k2 = Q[(i + 2) % n], k3 = Q[(i + 3) % n];
        Vec3 b0 = k0 * (1.0f / 6.0f) + k1 * (2.0f / 3.0f) + k2 * (1.0f / 6.0f);
        Vec3 b1 = k1 * (2.0f / 3.0f) + k2 * (1.0f / 3.0f);
        Vec3 b2 = k1 * (1.0f / 3.0f) + k2 * (2.0f / 3.0f);
        Vec3 b3 = k1 * (1.0f / 6.0f) + k2 * (2.0f / 3.0f) + k3 * (1.0f / 6.0f);
        bezier3(out, b0, b1, b2, b3, tolerance, 0);
    }
}

} // namespace VQ
