/* Test library that a plug-in needs, found through the plug-in's RUNPATH ($ORIGIN). */
__attribute__((visibility("default"))) int ostrana_test_dependency_answer(void);

int ostrana_test_dependency_answer(void)
{
    return 42;
}
