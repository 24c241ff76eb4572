"""The module's function table: its 108 names in order, how each takes its arguments, the one
doc string, and what the proxy module re-exports."""

import re

import pytest

import _qvtPY
import qvtPY

# (name, registration): "N" no arguments, "O" one object, "V" an argument tuple.
TABLE = [
    ("SWIG_PyInstanceMethod_New", "O"), ("new_data_store", "N"), ("delete_data_store", "O"),
    ("data_store_swigregister", "O"), ("data_store_swiginit", "V"), ("unload", "N"), ("reload", "N"),
    ("qvtReadAcquisition", "O"), ("qvtGetEvents", "O"), ("qvtGetAngles", "O"), ("qvtGetMoments", "O"),
    ("qvtGetForces", "O"), ("qvtGetPowers", "O"), ("qvtGetMarkers", "O"), ("qvtGetPoints", "O"),
    ("qvtGetAnalogs", "O"), ("qvtGetAnalog", "V"), ("qvtGetPoint", "V"), ("qvtGetPointFrequency", "O"),
    ("qvtGetPointFrameNumber", "O"), ("qvtGetPointNumber", "O"), ("qvtGetAnalogNumber", "O"),
    ("qvtGetAnalogFrameNumber", "O"), ("qvtGetAnalogResolution", "O"), ("qvtGetAnalogFrequency", "O"),
    ("qvtGetPointsUnit", "V"), ("qvtGetEventNumber", "O"), ("qvtGetForcePlatforms", "O"), ("qvtGetVersion", "N"),
    ("qvtGetMetaData", "V"), ("qvtGetGroundReactionWrenches", "V"), ("qvtGetForcePlatformWrenches", "V"),
    ("qvtGetAnalogSampleNumberPerFrame", "O"), ("qvtGetMaxInterpolationGap", "O"), ("qvtGetLastFrame", "O"),
    ("qvtGetFirstFrame", "O"), ("qvtMetaDataInfo", "V"), ("qvtFindMetaData", "V"), ("qvtGetAnalysis", "O"),
    ("qvtGetRotations", "O"), ("qvtGetRotation", "V"), ("qvtSetAnalogDescription", "V"), ("qvtSetAnalogGain", "V"),
    ("qvtSetAnalogLabel", "V"), ("qvtSetAnalogOffset", "V"), ("qvtSetAnalogScale", "V"), ("qvtSetAnalogUnit", "V"),
    ("qvtSetAnalogNumber", "V"), ("qvtSetAnalogSampleNumberPerFrame", "V"), ("qvtSetAnalogResolution", "V"),
    ("qvtSetAnalogsValues", "V"), ("qvtSetAnalogValues", "V"), ("qvtClearAnalogs", "O"), ("qvtRemoveAnalog", "V"),
    ("qvtAppendAnalog", "V"), ("qvtSetEventDescription", "V"), ("qvtClearEvents", "O"), ("qvtAppendEvent", "V"),
    ("qvtSetEventId", "V"), ("qvtSetEventLabel", "V"), ("qvtSetEventTime", "V"), ("qvtSetEventSubject", "V"),
    ("qvtSetForcesValues", "V"), ("qvtSetMarkersValues", "V"), ("qvtSetAnglesValues", "V"),
    ("qvtSetPowersValues", "V"), ("qvtSetMomentsValues", "V"), ("qvtSetPointValues", "V"),
    ("qvtSetPointsValues", "V"), ("qvtAppendPoint", "V"), ("qvtClearPoints", "O"), ("qvtRemovePoint", "V"),
    ("qvtSetPointNumber", "V"), ("qvtSetPointsUnit", "V"), ("qvtSetPointType", "V"), ("qvtSetPointLabel", "V"),
    ("qvtSetPointDescription", "V"), ("qvtNewAcquisition", "V"), ("qvtSetFrameNumber", "V"),
    ("qvtSetFrequency", "V"), ("qvtSetMaxInterpolationGap", "V"), ("qvtAppendMetaData", "V"),
    ("qvtClearMetaData", "O"), ("qvtRemoveMetaData", "V"), ("qvtSetMetaDataDimensions", "V"),
    ("qvtSetMetaDataDescription", "V"), ("qvtSetMetaDataFormat", "V"), ("qvtSetMetaDataValue", "V"),
    ("qvtSetMetaData", "V"), ("qvtAppendAnalysisParameter", "V"), ("qvtClearAnalysis", "O"),
    ("qvtRemoveAnalysisParameter", "V"), ("qvtSetFirstFrame", "V"), ("qvtWriteAcquisition", "V"),
    ("qvtCloseAcquisition", "O"), ("qvtDeleteAcquisition", "O"), ("qvtGetAnglesValues", "O"),
    ("qvtGetAnalogsValues", "O"), ("qvtGetForcesValues", "O"), ("qvtGetMomentsValues", "O"),
    ("qvtGetMarkersValues", "O"), ("qvtGetPointsValues", "O"), ("qvtGetPowersValues", "O"),
    ("qvtGetEventsValues", "O"), ("throw_type_error", "O"), ("metadata_from_data_set", "O"),
    ("from_pembrix_json", "O"), ("pembrix_to_json", "O"),
]

RELOAD_DOC = (" Unload all plugins and load the ones found in the plugins path. This function is usefull in case you "
              "added new plugins since the loading of the package. Notes: In case you want to replace a plugin by a "
              "newer version, you have first to use the unload() fonction. Your Operating System may lock the plugin "
              "files once loaded.")

CLASS_SUPPORT = {"SWIG_PyInstanceMethod_New", "new_data_store", "delete_data_store", "data_store_swigregister",
                 "data_store_swiginit"}


def module_functions():
    return [name for name, value in vars(_qvtPY).items() if type(value).__name__ == "builtin_function_or_method"]


def test_the_table_holds_the_108_functions_in_order():
    assert len(TABLE) == 108
    assert module_functions() == [name for name, _ in TABLE]


@pytest.mark.parametrize("name, registration", TABLE)
def test_each_function_takes_its_arguments_as_registered(name, registration):
    function = getattr(_qvtPY, name)
    if registration == "N":
        with pytest.raises(TypeError, match=re.escape(f"{name}() takes no arguments (1 given)")):
            function(None)
    elif registration == "O":
        with pytest.raises(TypeError, match=re.escape(f"{name}() takes exactly one argument (0 given)")):
            function()
    else:
        # Too many arguments fail in the wrapper's own unpacking, before anything runs.
        with pytest.raises(TypeError, match=r"^\w+ expected (at most )?\d+ arguments, got 12"):
            function(*range(12))


def test_reload_has_the_only_doc_string():
    assert _qvtPY.reload.__doc__ == RELOAD_DOC
    assert [name for name, _ in TABLE if getattr(_qvtPY, name).__doc__ is not None] == ["reload"]


def test_the_proxy_module_reexports_every_function_but_the_class_support():
    exported = [name for name in qvtPY.__all__ if name != "data_store"]
    assert exported == [name for name, _ in TABLE if name not in CLASS_SUPPORT]
    assert all(getattr(qvtPY, name) is getattr(_qvtPY, name) for name in exported)
