// Quicksort, heap sort and insertion sort of pseudo-random arrays, with
// signed and unsigned keys.
#include <stdint.h>

#include "test_io.h"

#define N 3000

static int32_t a[N], b[N], c[N];

static uint32_t next(uint32_t* state)
{
    *state = *state * 1103515245u + 12345u;
    return *state;
}

// Sorts v[lo] to v[hi], both included. The pivot is held by value, since the swaps may move the
// element it came from.
static void quicksort(int32_t* v, int lo, int hi)
{
    while (lo < hi) {
        int32_t pivot = v[lo + ((hi - lo) >> 1)];
        int i = lo, j = hi;
        while (i <= j) {
            while (v[i] < pivot)
                i++;
            while (v[j] > pivot)
                j--;
            // Equal keys are swapped too, so i and j both advance and the loop ends even when all
            // keys are the same.
            if (i <= j) {
                int32_t t = v[i];
                v[i] = v[j];
                v[j] = t;
                i++;
                j--;
            }
        }
        // Recurses into the smaller part and loops on the larger, so each nested call gets at most
        // half the range and the depth stays near log2 of the length, about 12 for 3000.
        if (j - lo < hi - i) {
            quicksort(v, lo, j);
            lo = i;
        } else {
            quicksort(v, i, hi);
            hi = j;
        }
    }
}

// Moves v[root] down until no child is larger. Both subtrees must already be heaps; elements from
// n on are not touched.
static void sift(int32_t* v, int root, int n)
{
    for (;;) {
        int child = 2 * root + 1;
        if (child >= n)
            return;
        if (child + 1 < n && v[child + 1] > v[child])
            child++;
        if (v[root] >= v[child])
            return;
        int32_t t = v[root];
        v[root] = v[child];
        v[child] = t;
        root = child;
    }
}

static void heapsort(int32_t* v, int n)
{
    // Starts at the last node that has a child, 1499 for 3000 elements, and works back so that the
    // subtrees are ready before their parent.
    for (int i = (n >> 1) - 1; i >= 0; i--)
        sift(v, i, n);
    for (int end = n - 1; end > 0; end--) {
        int32_t t = v[0];
        v[0] = v[end];
        v[end] = t;
        sift(v, 0, end);
    }
}

static void insertion_unsigned(uint32_t* v, int n)
{
    for (int i = 1; i < n; i++) {
        uint32_t key = v[i];
        int j = i - 1;
        // j must be signed, as it reaches -1 when key is the smallest so far.
        while (j >= 0 && v[j] > key) {
            v[j + 1] = v[j];
            j--;
        }
        v[j + 1] = key;
    }
}

static uint32_t digest(const int32_t* v, int n)
{
    uint32_t h = 2166136261u;
    for (int i = 0; i < n; i++)
        h = (h ^ (uint32_t)v[i]) * 16777619u;
    return h;
}

int main(void)
{
    uint32_t state = 42;
    // The cast comes before the shift, so about half the keys are negative.
    for (int i = 0; i < N; i++)
        a[i] = b[i] = (int32_t)next(&state) >> 3;
    for (int i = 0; i < N; i++)
        c[i] = (int32_t)(next(&state) & 0xFFFF) - 0x8000;
    quicksort(a, 0, N - 1);
    heapsort(b, N);
    // Seen as unsigned, the negative keys sort after the positive ones. Only the first 1000
    // elements are sorted.
    insertion_unsigned((uint32_t*)c, N / 3);
    int sorted = 1;
    for (int i = 1; i < N; i++)
        sorted &= a[i - 1] <= a[i] && a[i] == b[i];
    out_str(sorted ? "sorted\n" : "NOT sorted\n");
    out_line("digest", digest(a, N));
    out_line("unsigned digest", digest(c, N / 3));
    out_str("min ");
    out_i32(a[0]);
    out_str(" median ");
    out_i32(a[N >> 1]);
    out_str(" max ");
    out_i32(a[N - 1]);
    out_str("\n");
    return 0;
}
