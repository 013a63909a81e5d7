#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "core/arc_span.h"
#include "core/block_pool.h"
#include "core/contour.h"
#include "core/line_span.h"
#include "core/span_list.h"

namespace {

vdSpan* makeLine(int k)
{
    return new vdLineSpan({double(k), 0, 0}, {double(k + 1), 0, 0}, vdSpanLine);
}

std::vector<vdSpan*> forwards(const vdSpanList& list)
{
    return {list.begin(), list.end()};
}

std::vector<vdSpan*> backwards(const vdSpanList& list)
{
    std::vector<vdSpan*> spans;
    for (auto it = list.end(); it != list.begin();)
        spans.push_back(*--it);
    return spans;
}

// The list read both ways must be the model, and its size the model's.
void expectSameAs(const vdSpanList& list, const std::list<vdSpan*>& model, int step)
{
    const std::vector<vdSpan*> expected(model.begin(), model.end());
    ASSERT_EQ(forwards(list), expected) << "step " << step;
    ASSERT_EQ(backwards(list), std::vector<vdSpan*>(expected.rbegin(), expected.rend())) << "step " << step;
    ASSERT_EQ(list.size(), model.size()) << "step " << step;
    ASSERT_EQ(list.empty(), model.empty()) << "step " << step;
    if (!model.empty()) {
        EXPECT_EQ(list.front(), model.front()) << "step " << step;
        EXPECT_EQ(list.back(), model.back()) << "step " << step;
    }
}

// A random run of every edit, checked against std::list after each step, on
// lists that start empty, hold one span, and are spliced into each other.
TEST(SpanList, EditsMatchAStandardListStepByStep)
{
    std::mt19937 random(44);
    vdSpanList lists[2];
    std::list<vdSpan*> models[2];
    int made = 0;
    auto pick = [&](const std::list<vdSpan*>& model, bool allowEnd) {
        const size_t choices = model.size() + (allowEnd ? 1 : 0);
        return size_t(std::uniform_int_distribution<size_t>(0, choices - 1)(random));
    };
    for (int step = 0; step < 4000; ++step) {
        const int which = int(random() % 2);
        vdSpanList& list = lists[which];
        std::list<vdSpan*>& model = models[which];
        const int action = int(random() % 9);
        if (action <= 2 || model.empty()) {
            const size_t at = pick(model, true);
            vdSpan* span = makeLine(made++);
            auto inserted = list.insert(std::next(list.begin(), std::ptrdiff_t(at)), span);
            EXPECT_EQ(*inserted, span);
            model.insert(std::next(model.begin(), std::ptrdiff_t(at)), span);
        } else if (action == 3) {
            const size_t at = pick(model, false);
            auto position = std::next(list.begin(), std::ptrdiff_t(at));
            vdSpan* span = *position;
            auto after = list.erase(position);
            auto modelAfter = model.erase(std::next(model.begin(), std::ptrdiff_t(at)));
            EXPECT_EQ(after == list.end(), modelAfter == model.end()) << "step " << step;
            if (modelAfter != model.end()) {
                EXPECT_EQ(*after, *modelAfter) << "step " << step;
            }
            EXPECT_FALSE(vdSpanList::IsLinked(span));
            delete span;
        } else if (action == 4) {
            const size_t at = pick(model, false);
            auto position = std::next(list.begin(), std::ptrdiff_t(at));
            vdSpan* old = *position;
            vdSpan* span = makeLine(made++);
            EXPECT_EQ(*list.replace(position, span), span);
            *std::next(model.begin(), std::ptrdiff_t(at)) = span;
            EXPECT_FALSE(vdSpanList::IsLinked(old));
            delete old;
        } else if (action == 5) {
            const size_t at = pick(model, true);
            list.rotate(std::next(list.begin(), std::ptrdiff_t(at)));
            if (at != 0)  // std::list must not splice a range before itself
                model.splice(model.begin(), model, std::next(model.begin(), std::ptrdiff_t(at)), model.end());
        } else if (action == 6) {
            list.reverse();
            model.reverse();
        } else if (action == 7) {
            vdSpanList& other = lists[1 - which];
            std::list<vdSpan*>& otherModel = models[1 - which];
            const size_t at = pick(model, true);
            list.splice(std::next(list.begin(), std::ptrdiff_t(at)), other);
            model.splice(std::next(model.begin(), std::ptrdiff_t(at)), otherModel);
            expectSameAs(other, otherModel, step);
        } else if (random() % 8 == 0) {
            list.clear_and_dispose([](vdSpan* span) { delete span; });
            model.clear();
        }
        expectSameAs(list, model, step);
    }
    for (vdSpanList& list : lists)
        list.clear_and_dispose([](vdSpan* span) { delete span; });
}

// Iterators name spans: they stay on their span while others come and go, and
// one kept at the end still steps back to whatever is last now.
TEST(SpanList, IteratorsSurviveOtherEdits)
{
    vdSpanList list;
    std::vector<vdSpan*> spans;
    for (int k = 0; k < 5; ++k) {
        spans.push_back(makeLine(k));
        list.push_back(spans.back());
    }
    auto middle = std::next(list.begin(), 2);
    auto end = list.end();
    list.erase(list.begin());
    list.erase(std::prev(list.end()));
    vdSpan* front = makeLine(10);
    vdSpan* back = makeLine(11);
    list.push_front(front);
    list.push_back(back);
    list.insert(middle, makeLine(12));
    EXPECT_EQ(*middle, spans[2]);
    EXPECT_EQ(*std::next(middle), spans[3]);
    EXPECT_EQ(*std::prev(end), back);
    list.rotate(middle);
    EXPECT_EQ(list.front(), spans[2]);
    EXPECT_EQ(*std::prev(list.end()), *std::prev(middle));
    list.clear_and_dispose([](vdSpan* span) { delete span; });
    delete spans[0];
    delete spans[4];
}

// A copy or clone of a listed span is in no list and goes into another one;
// assigning to a listed span keeps it where it is.
TEST(SpanList, CopiesAreInNoListAndAssignmentKeepsThePlace)
{
    vdSpanList first;
    vdSpanList second;
    auto* line = new vdLineSpan({0, 0, 0}, {1, 0, 0}, vdSpanLine);
    auto* arc = new vdArcSpan({1, 0, 0}, {2, 0, 0}, 0.5);
    first.push_back(line);
    first.push_back(arc);

    std::unique_ptr<vdSpan> clone = arc->Clone();
    EXPECT_FALSE(vdSpanList::IsLinked(clone.get()));
    second.push_back(clone.release());
    auto* copy = new vdLineSpan(*line);
    EXPECT_FALSE(vdSpanList::IsLinked(copy));
    second.push_back(copy);

    *line = vdLineSpan({5, 5, 0}, {6, 6, 0}, vdSpanLine);
    EXPECT_EQ(forwards(first), (std::vector<vdSpan*>{line, arc}));
    EXPECT_EQ(line->end.x, 6.0);
    EXPECT_EQ(second.size(), 2u);
    EXPECT_EQ(second.back(), copy);
    first.clear_and_dispose([](vdSpan* span) { delete span; });
    second.clear_and_dispose([](vdSpan* span) { delete span; });
}

// SetSpanAt moves the position it is given on to the new span, so a walk
// that replaces spans as it goes carries on from the right place.
TEST(SpanList, ReplacingThroughAPositionKeepsTheWalkGoing)
{
    vdContour contour(1, 0.001);
    contour.MoveTo2D({0, 0});
    for (int k = 1; k <= 4; ++k)
        contour.ArcTo2D({double(k), 0}, 0.3);
    vdSpanPosition position = contour.GetHeadPosition();
    int replaced = 0;
    while (position) {
        vdSpanPosition here = position;
        vdSpan* span = contour.GetSpanAt(here);
        ASSERT_TRUE(contour.SetSpanAt(here, new vdLineSpan(span->start, span->end, vdSpanLine)));
        delete span;
        EXPECT_TRUE(contour.GetSpanAt(here)->IsLineKind());
        contour.GetNextSpan(here);
        position = here;
        ++replaced;
    }
    EXPECT_EQ(replaced, 4);
    EXPECT_FALSE(contour.HasArc());
    EXPECT_EQ(contour.GetEndPoint().x, 4.0);
}

// Every block of the pool has a handle that leads back to it, on any thread,
// whether or not spans use the pool in this build.
// Lists cleared side by side give every span to dispose once, each list's
// in its order, and end empty: lists of no span, one, two and many, more
// lists than are walked at once, a rotated and a reversed ring among them.
TEST(SpanList, ListsClearedTogetherDisposeEverySpanInOrder)
{
    const size_t lengths[] = {0, 1, 2, 300, 0, 5, 1000, 3, 0, 17, 64, 1, 250, 0, 9, 2, 700, 4};
    constexpr size_t kLists = std::size(lengths);
    vdSpanList lists[kLists];
    std::vector<std::vector<vdSpan*>> expected(kLists);
    int made = 0;
    for (size_t l = 0; l < kLists; ++l) {
        for (size_t k = 0; k < lengths[l]; ++k)
            lists[l].push_back(makeLine(made++));
        if (l == 3)
            lists[l].rotate(std::next(lists[l].begin(), 100));
        if (l == 6)
            lists[l].reverse();
        expected[l] = forwards(lists[l]);
    }
    std::vector<vdSpanList*> all;
    for (vdSpanList& list : lists)
        all.push_back(&list);
    std::map<vdSpan*, size_t> listOf;
    for (size_t l = 0; l < kLists; ++l)
        for (vdSpan* span : expected[l])
            listOf[span] = l;
    std::vector<std::vector<vdSpan*>> disposed(kLists);
    vdSpanList::clear_and_dispose_together(all.data(), all.size(), [&](vdSpan* span) {
        EXPECT_FALSE(vdSpanList::IsLinked(span));
        disposed[listOf.at(span)].push_back(span);
        delete span;
    });
    for (size_t l = 0; l < kLists; ++l) {
        EXPECT_EQ(disposed[l], expected[l]) << "list " << l;
        EXPECT_TRUE(lists[l].empty()) << "list " << l;
        EXPECT_EQ(lists[l].size(), 0u) << "list " << l;
        lists[l].push_back(makeLine(made++));  // usable again
        EXPECT_EQ(lists[l].size(), 1u);
        lists[l].clear_and_dispose([](vdSpan* span) { delete span; });
    }
    vdSpanList::clear_and_dispose_together(all.data(), 0, [](vdSpan*) { ADD_FAILURE(); });
}

// A chain of spans joins a list's end at once, in its order, into lists
// empty and not, and leaves the chain empty for more; an empty chain changes
// nothing, and one never appended deletes its spans (the sanitizer build's
// leak check sees any left over).
TEST(SpanList, ChainsJoinAListAtItsEnd)
{
    vdSpanList list;
    std::list<vdSpan*> model;
    int made = 0;
    vdSpanList::Chain chain;
    list.append(chain);
    expectSameAs(list, model, 0);
    for (size_t length : {size_t(1), size_t(3), size_t(0), size_t(50)}) {
        for (size_t k = 0; k < length; ++k) {
            vdSpan* span = makeLine(made++);
            chain.Add(span);
            model.push_back(span);
        }
        list.append(chain);
        expectSameAs(list, model, made);
    }
    vdSpan* first = makeLine(made++);
    list.push_front(first);
    model.push_front(first);
    vdSpan* last = makeLine(made++);
    chain.Add(last);
    model.push_back(last);
    list.append(chain);
    expectSameAs(list, model, made);
    {
        vdSpanList::Chain left;
        for (int k = 0; k < 4; ++k)
            left.Add(makeLine(made++));
    }
    list.clear_and_dispose([](vdSpan* span) { delete span; });
}

// Contours deleted together (null among them) free every span: the sanitizer
// build's leak check sees any left over.
TEST(SpanList, ContoursDeletedTogether)
{
    std::vector<vdContour*> contours;
    for (int c = 0; c < 40; ++c) {
        if (c % 7 == 3) {
            contours.push_back(nullptr);
            continue;
        }
        auto* contour = new vdContour(c, 0.01);
        contour->MoveTo2D({0.0, double(c)});
        for (int k = 1; k <= c * 13 % 50; ++k) {
            if (k % 3 == 0)
                contour->BezierTo2D({double(k), double(c)}, {k - 0.7, c + 0.5}, {k - 0.3, c + 0.5});
            else
                contour->LineTo2D({double(k), double(c)});
        }
        contour->ArcTo2D({0.0, double(c)}, 0.5);
        contours.push_back(contour);
    }
    vdContour::DeleteTogether(contours.data(), contours.size());
    vdContour::DeleteTogether(nullptr, 0);
}

TEST(SpanList, PoolBlocksHaveHandlesThatLeadBackToThem)
{
    std::vector<std::pair<void*, size_t>> blocks;
    std::mutex lock;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 3; ++thread) {
        threads.emplace_back([&] {
            for (size_t bytes : {size_t(8), size_t(72), size_t(80), vdBlockPool::kLargestBlock}) {
                for (int k = 0; k < 2000; ++k) {
                    void* block = vdBlockPool::Allocate(bytes);
                    std::lock_guard<std::mutex> hold(lock);
                    blocks.emplace_back(block, bytes);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<uint32_t> handles;
    for (const auto& [block, bytes] : blocks) {
        ASSERT_TRUE(vdBlockPool::Owns(block));
        const uint32_t handle = vdBlockPool::HandleOf(block);
        EXPECT_NE(handle, 0u);
        EXPECT_EQ(vdBlockPool::BlockOf(handle), block);
        handles.insert(handle);
    }
    EXPECT_EQ(handles.size(), blocks.size());
    auto heapBlock = std::make_unique<char[]>(64);
    EXPECT_FALSE(vdBlockPool::Owns(heapBlock.get()));
    for (const auto& [block, bytes] : blocks)
        vdBlockPool::Free(block, bytes);
}

// With spans in the pool the links fill the padding a pointer would leave:
// a linked line span costs 72 bytes and an arc 80, with no list node beside.
TEST(SpanList, LinkedSpansStaySmall)
{
    if constexpr (vdBlockPool::kServesSpans) {
        EXPECT_EQ(sizeof(vdLineSpan), 72u);
        EXPECT_EQ(sizeof(vdArcSpan), 80u);
        EXPECT_EQ(sizeof(vdSpanLink), 4u);
    } else {
        GTEST_SKIP() << "spans are ordinary heap objects in this build";
    }
}

#ifndef NDEBUG
TEST(SpanListDeathTest, BrokenRulesStopDebugBuilds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            vdSpanList first;
            vdSpanList second;
            vdSpan* span = makeLine(0);
            first.push_back(span);
            second.push_back(span);
        },
        "a span put in a second list");
    EXPECT_DEATH(
        {
            vdSpanList list;
            vdSpan* span = makeLine(0);
            list.push_back(span);
            delete span;
        },
        "a span deleted while in a list");
}
#endif

}  // namespace
