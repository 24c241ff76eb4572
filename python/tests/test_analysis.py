"""The analysis functions from Python: qvtGetAnalysis reads the ANALYSIS parameter group (the
gait sample has one; checked against the independent reader of testing/python), the other three
keep their interface and always refuse."""

import pathlib
import sys

import numpy as np
import pytest

import qvtPY
from metadata_checks import assert_same_tree, raises_exactly

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLES = ROOT / "standins" / "c3d" / "tests" / "data"
sys.path.insert(0, str(ROOT / "testing" / "python"))
import c3d_reader  # noqa: E402

GAIT = "sample03_gait-pig.c3d"
NOT_SUPPORTED = "Function not supported yet. If you are actively using this function, please contact support."
NO_ANALYSIS = "Impossible to retrieve group with path : '/Format/Metadata/ANALYSIS'"
ACQUISITION = "ostrana::data_store"


def overload_error(function_name, *prototypes):
    listing = "".join(f"    {prototype}\n" for prototype in prototypes)
    return (f"Wrong number or type of arguments for overloaded function '{function_name}'.\n"
            f"  Possible C/C++ prototypes are:\n{listing}")


@pytest.fixture(scope="module")
def gait():
    return qvtPY.qvtReadAcquisition(str(SAMPLES / GAIT))


def test_the_gait_sample_answers_its_analysis_group_and_its_units_and_subjects(gait):
    reference = c3d_reader.C3DFile.open(SAMPLES / GAIT).parameters["ANALYSIS"]
    result = qvtPY.qvtGetAnalysis(gait)
    assert type(result) is list and len(result) == 2
    metadata, information = result
    assert_same_tree(metadata, qvtPY.qvtGetMetaData(gait, "ANALYSIS"))
    assert sorted(metadata["children"]) == sorted(reference)
    values = metadata["children"]["VALUES"]["info"]["values"]
    np.testing.assert_array_equal(values, np.asarray(reference["VALUES"].value).astype(np.float32))
    assert list(information) == ["units", "subjects"]
    assert information["units"] == reference["UNITS"].value.tolist()
    assert information["subjects"] == reference["SUBJECTS"].value.tolist()
    assert len(information["units"]) == 21 and information["units"][0].strip() == "1/s"


@pytest.mark.parametrize("name", ["sample01_Eb015pi.c3d", "sample10_TYPE-2.c3d"])
def test_files_without_an_analysis_group_are_refused(name):
    assert "ANALYSIS" not in c3d_reader.C3DFile.open(SAMPLES / name).parameters
    raises_exactly(RuntimeError, NO_ANALYSIS, qvtPY.qvtGetAnalysis, qvtPY.qvtReadAcquisition(str(SAMPLES / name)))


def test_units_and_subjects_keep_their_shapes():
    acquisition = qvtPY.qvtNewAcquisition()
    raises_exactly(RuntimeError, NO_ANALYSIS, qvtPY.qvtGetAnalysis, acquisition)
    qvtPY.qvtAppendMetaData(acquisition, "ANALYSIS", "UNITS", {"format": "Char", "values": ["deg", "m"]})
    # Without SUBJECTS neither half is answered.
    raises_exactly(RuntimeError, "The metadata parameter 'SUBJECTS' does not exist in the group 'ANALYSIS'",
                   qvtPY.qvtGetAnalysis, acquisition)
    qvtPY.qvtAppendMetaData(acquisition, "ANALYSIS", "SUBJECTS", {"format": "Char", "values": "S1"})
    metadata, information = qvtPY.qvtGetAnalysis(acquisition)
    assert information == {"units": ["deg", "m"], "subjects": "S1"}
    assert list(metadata["children"]) == ["UNITS", "SUBJECTS"]


@pytest.mark.parametrize("function, arguments", [
    (qvtPY.qvtClearAnalysis, ()),
    (qvtPY.qvtRemoveAnalysisParameter, (1,)),
    (qvtPY.qvtRemoveAnalysisParameter, ("a", "b")),
    (qvtPY.qvtAppendAnalysisParameter, ("a", "b", "c", 2)),
    (qvtPY.qvtAppendAnalysisParameter, ("a", "b", "c", 2.5, "subject")),
    (qvtPY.qvtAppendAnalysisParameter, ("a", "b", "c", 2.5, "subject", "description")),
])
def test_editing_analyses_is_refused_and_changes_nothing(gait, function, arguments):
    before = qvtPY.qvtGetAnalysis(gait)
    raises_exactly(RuntimeError, NOT_SUPPORTED, function, gait, *arguments)
    after = qvtPY.qvtGetAnalysis(gait)
    assert_same_tree(after[1], before[1])
    assert sorted(after[0]["children"]) == sorted(before[0]["children"])


def test_arguments_are_converted_before_the_refusal():
    acquisition = qvtPY.qvtNewAcquisition()
    raises_exactly(TypeError, f"in method 'qvtClearAnalysis', argument 1 of type '{ACQUISITION}'",
                   qvtPY.qvtClearAnalysis, 3)
    raises_exactly(TypeError, f"in method 'qvtGetAnalysis', argument 3 of type '{ACQUISITION}'",
                   qvtPY.qvtGetAnalysis, 3)
    raises_exactly(TypeError, overload_error(
        "qvtRemoveAnalysisParameter",
        "qvtRemoveAnalysisParameter(PyObject *&,PyObject *&,ostrana::data_store,int)",
        "qvtRemoveAnalysisParameter(PyObject *&,PyObject *&,ostrana::data_store,std::string const &,"
        "std::string const &)"), qvtPY.qvtRemoveAnalysisParameter, acquisition, "a")
    prefix = "qvtAppendAnalysisParameter(PyObject *&,PyObject *&,ostrana::data_store,std::string const &," \
             "std::string const &,std::string const &,double"
    raises_exactly(TypeError, overload_error(
        "qvtAppendAnalysisParameter", prefix + ")", prefix + ",std::string const &)",
        prefix + ",std::string const &,std::string const &)"),
        qvtPY.qvtAppendAnalysisParameter, acquisition, "a", "b", "c")
    with pytest.raises(TypeError, match=r"^qvtAppendAnalysisParameter expected at most 7 arguments, got 8"):
        qvtPY.qvtAppendAnalysisParameter(acquisition, "a", "b", "c", 1.0, "d", "e", "f")
