/* Test library that a plug-in needs, found through a RUNPATH or RPATH of $ORIGIN. Built as
 * lib<LIBRARY>.so, its answer is 42 (ANSWER when given), or with NEXT_LIBRARY the answer of that
 * library, which it needs in turn. */
#define ANSWER_OF(library) ANSWER_OF_(library)
#define ANSWER_OF_(library) ostrana_test_##library##_answer

#ifdef NEXT_LIBRARY
int ANSWER_OF(NEXT_LIBRARY)(void);
#endif

__attribute__((visibility("default"))) int ANSWER_OF(LIBRARY)(void);

int ANSWER_OF(LIBRARY)(void)
{
#ifdef NEXT_LIBRARY
    return ANSWER_OF(NEXT_LIBRARY)();
#elif defined(ANSWER)
    return ANSWER;
#else
    return 42;
#endif
}
