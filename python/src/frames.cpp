// Frames, frequencies and the interpolation gap.
// Not built yet: every function fails with the module's not-available RuntimeError.
#include "binding.h"

double qvtGetFirstFrame(ostrana::data_store)
{
    qvt::not_available(__func__);
}

double qvtGetLastFrame(ostrana::data_store)
{
    qvt::not_available(__func__);
}

double qvtGetMaxInterpolationGap(ostrana::data_store)
{
    qvt::not_available(__func__);
}

void qvtSetMaxInterpolationGap(ostrana::data_store, int)
{
    qvt::not_available(__func__);
}

void qvtSetFrameNumber(ostrana::data_store, int)
{
    qvt::not_available(__func__);
}

void qvtSetFrameNumber(ostrana::data_store, int, int)
{
    qvt::not_available(__func__);
}

void qvtSetFrequency(ostrana::data_store, double)
{
    qvt::not_available(__func__);
}

void qvtSetFirstFrame(ostrana::data_store, int)
{
    qvt::not_available(__func__);
}

void qvtSetFirstFrame(ostrana::data_store, int, int)
{
    qvt::not_available(__func__);
}
