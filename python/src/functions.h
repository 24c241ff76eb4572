// The module's functions in table order (after the rows of the data_store class), with the
// parameter types their argument messages name. SWIG reads this file to build the table
// (qvtPY.i); the sources of src/ implement the functions, one file per family (see
// python/README.md). Overloads are declared one by one in the order their prototypes are listed
// when no overload matches: a default argument would make SWIG list the longest form first.
// A "PyObject *&" parameter is an output: it takes no Python argument, and the function returns
// a new list of its outputs. Keep the order: it is the table's.
#ifndef QVT_FUNCTIONS_H
#define QVT_FUNCTIONS_H

#ifndef SWIG
#include "json_values.h"

#include <ostrana/data_set.h>
#include <ostrana/data_store.h>

#include <filesystem>
#include <string>
#endif

// Declares the functions that Python calls to read, create, edit and write acquisitions, with a
// few conversion helpers at the end. Nearly all of them take an ostrana::data_store by value, and
// that copy still stands for the caller's store: the setters in frames.cpp write through theirs
// and return nothing. SWIG's wrapper picks an overload by the number and types of the Python
// arguments, then turns the outputs or the result into Python objects. Frame numbers are derived
// from the point rate, start time and sample count kept in the store, so a call that changes one
// of these changes what later frame getters return.
void unload();
void reload();

ostrana::data_store qvtReadAcquisition(std::filesystem::path const &path);

// The two outputs come first in C++, yet Python passes the acquisition alone: qvtGetEvents(acq)
// gives back a list of two, values at 0 and info at 1. Swapping the two parameters would still
// compile and would silently swap the list for scripts.
void qvtGetEvents(PyObject *&values, PyObject *&info, ostrana::data_store acquisition);
void qvtGetAngles(PyObject *&values, PyObject *&info, ostrana::data_store acquisition);
void qvtGetMoments(PyObject *&values, PyObject *&info, ostrana::data_store acquisition);
void qvtGetForces(PyObject *&values, PyObject *&info, ostrana::data_store acquisition);
void qvtGetPowers(PyObject *&values, PyObject *&info, ostrana::data_store acquisition);
void qvtGetMarkers(PyObject *&values, PyObject *&info, ostrana::data_store acquisition);
void qvtGetPoints(PyObject *&values, PyObject *&info, ostrana::data_store acquisition);
void qvtGetAnalogs(PyObject *&values, PyObject *&info, ostrana::data_store acquisition);
// An int selects this overload and a string the next one. Both must stay declared, since nothing
// converts a Python string to an index.
void qvtGetAnalog(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, int index);
void qvtGetAnalog(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &label);
void qvtGetPoint(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, int index);
void qvtGetPoint(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &label);
// On an imported acquisition the rate comes from the raw point set, not from the marker group that
// qvtGetFirstFrame reads. That is why qvtSetFrequency writes both places; updating one alone would
// make the getters disagree.
float qvtGetPointFrequency(ostrana::data_store acquisition);
// Like the point rate, the count follows the raw set of an imported acquisition. qvtSetFrameNumber
// updates the attribute there without resizing the raw data, so this count may differ from the
// length of that set.
double qvtGetPointFrameNumber(ostrana::data_store acquisition);
double qvtGetPointNumber(ostrana::data_store acquisition);
double qvtGetAnalogNumber(ostrana::data_store acquisition);
double qvtGetAnalogFrameNumber(ostrana::data_store acquisition);
double qvtGetAnalogResolution(ostrana::data_store acquisition);
double qvtGetAnalogFrequency(ostrana::data_store acquisition);
std::string qvtGetPointsUnit(ostrana::data_store acquisition, std::string const &type);
double qvtGetEventNumber(ostrana::data_store acquisition);
void qvtGetForcePlatforms(PyObject *&platforms, PyObject *&info, ostrana::data_store acquisition);
std::string qvtGetVersion();
PyObject *qvtGetMetaData(ostrana::data_store acquisition);
PyObject *qvtGetMetaData(ostrana::data_store acquisition, std::string const &group);
PyObject *qvtGetMetaData(ostrana::data_store acquisition, std::string const &group, std::string const &parameter);
// The form with the threshold is declared before the short one, the reverse of qvtGetMetaData.
// Both orders show up in the prototypes SWIG lists on a mismatch, so sorting them would change the
// message.
PyObject *qvtGetGroundReactionWrenches(ostrana::data_store acquisition, double const &threshold);
PyObject *qvtGetGroundReactionWrenches(ostrana::data_store acquisition);
PyObject *qvtGetForcePlatformWrenches(ostrana::data_store acquisition, int inglobalframe);
PyObject *qvtGetForcePlatformWrenches(ostrana::data_store acquisition);
// This ratio links the two time bases: 200 frames at 10 samples per frame need 2000 analog
// samples, and a point rate of 100 gives an analog rate of 1000. qvtSetFrameNumber and
// qvtSetFrequency both read it back from the store, so it must be right before they run.
double qvtGetAnalogSampleNumberPerFrame(ostrana::data_store acquisition);
// The stored value is a 32-bit integer, which a double holds exactly, so nothing is lost in the
// wider return type.
double qvtGetMaxInterpolationGap(ostrana::data_store acquisition);
// Computed as rate x start + count - 1 from the marker group, because the last frame is inclusive:
// rate 100, start 0.5 s and 200 samples give 50 + 200 - 1 = 249. The sum is done in single
// precision, where whole numbers are exact only up to 16777216.
double qvtGetLastFrame(ostrana::data_store acquisition);
// Rate x start of the marker group, so 100 x 0.5 s gives 50. The product is widened to double but
// not rounded, so a start time that single precision can't hold exactly may give a result slightly
// off a whole number.
double qvtGetFirstFrame(ostrana::data_store acquisition);
// No acquisition is passed here, so the result is built from the arguments rather than looked up
// in a store.
PyObject *qvtMetaDataInfo(std::string const &format, PyObject *values, int numdims);
PyObject *qvtMetaDataInfo(std::string const &format, PyObject *values);
PyObject *qvtFindMetaData(ostrana::data_store acquisition, std::string const &group);
PyObject *qvtFindMetaData(ostrana::data_store acquisition, std::string const &group, std::string const &parameter);
void qvtGetAnalysis(PyObject *&values, PyObject *&info, ostrana::data_store acquisition);
void qvtGetRotations(PyObject *&values, PyObject *&info, ostrana::data_store acquisition);
void qvtGetRotation(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &label);

void qvtSetAnalogDescription(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, int index, std::string const &description);
void qvtSetAnalogDescription(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &label, std::string const &description);
void qvtSetAnalogGain(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, int index, int gain);
void qvtSetAnalogGain(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &label, int gain);
void qvtSetAnalogLabel(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, int index, std::string const &new_label);
void qvtSetAnalogLabel(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &label, std::string const &new_label);
void qvtSetAnalogOffset(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, int index, int offset);
void qvtSetAnalogOffset(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &label, int offset);
void qvtSetAnalogScale(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, int index, float scale);
void qvtSetAnalogScale(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &label, float scale);
void qvtSetAnalogUnit(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, int index, std::string const &unit);
void qvtSetAnalogUnit(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &label, std::string const &unit);
void qvtSetAnalogNumber(ostrana::data_store acquisition, int count);
// Call this before the one-argument qvtSetFrameNumber when both change, since that function sizes
// the analog channels from the stored ratio. The overload with samples_per_frame keeps this order
// itself.
void qvtSetAnalogSampleNumberPerFrame(ostrana::data_store acquisition, int ratio);
void qvtSetAnalogResolution(ostrana::data_store acquisition, int bits);
void qvtSetAnalogsValues(ostrana::data_store acquisition, PyObject *values);
void qvtSetAnalogValues(ostrana::data_store acquisition, int index, PyObject *values);
void qvtSetAnalogValues(ostrana::data_store acquisition, std::string const &label, PyObject *values);
void qvtClearAnalogs(ostrana::data_store acquisition);
// The label form is listed before the index form here, unlike qvtGetAnalog. The same holds for
// qvtRemovePoint.
void qvtRemoveAnalog(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &label);
void qvtRemoveAnalog(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, int index);
void qvtAppendAnalog(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &label, PyObject *channel_values, std::string const &description);
void qvtAppendAnalog(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &label, PyObject *channel_values);

void qvtSetEventDescription(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &label, std::string const &description);
void qvtClearEvents(ostrana::data_store acquisition);
// The time arrives as a double but event times are stored in single precision, so it must pass the
// same check that qvtSetFirstFrame applies to the events it moves.
void qvtAppendEvent(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &label, double const &time, std::string const &context);
void qvtAppendEvent(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &label, double const &time, std::string const &context, std::string const &subject);
void qvtAppendEvent(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &label, double const &time, std::string const &context, std::string const &subject, std::string const &description);
// Optional values can only be added from the left: giving an id means giving the subject and the
// description too. Each step has its own overload so that the shortest prototype is listed first.
void qvtAppendEvent(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &label, double const &time, std::string const &context, std::string const &subject, std::string const &description, int id);
void qvtSetEventId(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &label, int id);
void qvtSetEventLabel(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, int index, std::string const &label);
// The time is already a float when it gets here, unlike the double of qvtAppendEvent, so any
// rounding to single precision has happened before the body runs.
void qvtSetEventTime(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, int index, float time);
void qvtSetEventSubject(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, int index, std::string const &subject);

void qvtSetForcesValues(ostrana::data_store acquisition, PyObject *values);
void qvtSetMarkersValues(ostrana::data_store acquisition, PyObject *values);
void qvtSetAnglesValues(ostrana::data_store acquisition, PyObject *values);
void qvtSetPowersValues(ostrana::data_store acquisition, PyObject *values);
void qvtSetMomentsValues(ostrana::data_store acquisition, PyObject *values);
void qvtSetPointValues(ostrana::data_store acquisition, int index, PyObject *values);
void qvtSetPointValues(ostrana::data_store acquisition, std::string const &label, PyObject *values);
void qvtSetPointsValues(ostrana::data_store acquisition, PyObject *values);
void qvtAppendPoint(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &type, std::string const &label, PyObject *point_values);
void qvtClearPoints(ostrana::data_store acquisition);
void qvtRemovePoint(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &label);
void qvtRemovePoint(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, int index);
void qvtSetPointNumber(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, int count);
void qvtSetPointsUnit(ostrana::data_store acquisition, std::string const &type, std::string const &unit);
void qvtSetPointType(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, int index, std::string const &type);
void qvtSetPointType(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &label, std::string const &type);
void qvtSetPointLabel(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &label, std::string const &new_label);
void qvtSetPointLabel(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, int index, std::string const &new_label);
void qvtSetPointDescription(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &label, std::string const &description);
void qvtSetPointDescription(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, int index, std::string const &description);

ostrana::data_store qvtNewAcquisition();
ostrana::data_store qvtNewAcquisition(int points);
ostrana::data_store qvtNewAcquisition(int points, int frames);
ostrana::data_store qvtNewAcquisition(int points, int frames, int analogs);
// All four counts are plain ints in a fixed order, so two swapped arguments compile and convert
// without complaint.
ostrana::data_store qvtNewAcquisition(int points, int frames, int analogs, int samples_per_frame);
// Resizes the point channels first, then sets the analog export length to frames x the stored
// ratio: 100 frames at 20 samples per frame give 2000 samples. The start time is untouched, so the
// first frame stays and only the last one moves.
void qvtSetFrameNumber(ostrana::data_store acquisition, int frames);
// The frame count is checked before the ratio is written, so a refused count leaves the store as
// it was. The ratio is then stored before the frames are resized, because the resize reads it
// back.
void qvtSetFrameNumber(ostrana::data_store acquisition, int frames, int samples_per_frame);
// The new rate is checked against the analog ratio and the start time before anything is written.
// The start time in seconds is kept, so the first frame number changes: with a start of 0.5 s,
// going from 100 to 200 moves it from 50 to 100. Set the rate first and the first frame
// afterwards.
void qvtSetFrequency(ostrana::data_store acquisition, double rate);
// The gap is checked before the write, and the attribute is created if the header has none yet.
void qvtSetMaxInterpolationGap(ostrana::data_store acquisition, int gap);

PyObject *qvtAppendMetaData(ostrana::data_store acquisition, std::string const &group, std::string const &parameter, PyObject *info);
void qvtClearMetaData(ostrana::data_store acquisition);
PyObject *qvtRemoveMetaData(ostrana::data_store acquisition, std::string const &group);
PyObject *qvtRemoveMetaData(ostrana::data_store acquisition, std::string const &group, std::string const &parameter);
PyObject *qvtSetMetaDataDimensions(ostrana::data_store acquisition, std::string const &group, std::string const &parameter, PyObject *dimensions);
PyObject *qvtSetMetaDataDimensions(ostrana::data_store acquisition, std::string const &group, PyObject *dimensions);
// With two strings the second is the group's description; in the next overload the second is the
// parameter name and the description moves to third place. Leaving out one argument therefore
// picks another target instead of failing. qvtSetMetaDataFormat follows the same pattern.
PyObject *qvtSetMetaDataDescription(ostrana::data_store acquisition, std::string const &group, std::string const &description);
PyObject *qvtSetMetaDataDescription(ostrana::data_store acquisition, std::string const &group, std::string const &parameter, std::string const &description);
PyObject *qvtSetMetaDataFormat(ostrana::data_store acquisition, std::string const &group, std::string const &format);
PyObject *qvtSetMetaDataFormat(ostrana::data_store acquisition, std::string const &group, std::string const &parameter, std::string const &format);
PyObject *qvtSetMetaDataValue(ostrana::data_store acquisition, std::string const &group, std::string const &parameter, PyObject *values);
PyObject *qvtSetMetaDataValue(ostrana::data_store acquisition, std::string const &group, PyObject *values);
PyObject *qvtSetMetaData(ostrana::data_store acquisition, std::string const &group, std::string const &parameter, PyObject *info);

void qvtAppendAnalysisParameter(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &name, std::string const &context, std::string const &unit, double value);
void qvtAppendAnalysisParameter(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &name, std::string const &context, std::string const &unit, double value, std::string const &subject);
void qvtAppendAnalysisParameter(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &name, std::string const &context, std::string const &unit, double value, std::string const &subject, std::string const &description);
void qvtClearAnalysis(ostrana::data_store acquisition);
void qvtRemoveAnalysisParameter(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, int index);
// The name alone is not enough here: the context is required as well, so the pair identifies the
// entry.
void qvtRemoveAnalysisParameter(PyObject *&values, PyObject *&info, ostrana::data_store acquisition, std::string const &name, std::string const &context);
// Stores first / rate as the start time: frame 50 at rate 100 gives 0.5 s. A zero or non-finite
// rate, or a quotient beyond single precision, raises a runtime error before any write. Event
// times stay as they are, so events keep their seconds while the samples move.
void qvtSetFirstFrame(ostrana::data_store acquisition, int first);
// Adds the change in start time to each event: moving the start from 0 to 0.5 s takes an event
// from 1.2 to 1.7 s. The shifted times are all computed and checked before the first write, so one
// event out of range leaves the store unchanged. Passing 0 still moves the events; use the
// two-argument form to leave them.
void qvtSetFirstFrame(ostrana::data_store acquisition, int first, int move_events);

void qvtWriteAcquisition(ostrana::data_store acquisition, std::filesystem::path const &path);
// The handle is passed by value, so this call can't reset the caller's own variable.
void qvtCloseAcquisition(ostrana::data_store acquisition);
void qvtDeleteAcquisition(ostrana::data_store acquisition);

PyObject *qvtGetAnglesValues(ostrana::data_store acquisition);
PyObject *qvtGetAnalogsValues(ostrana::data_store acquisition);
PyObject *qvtGetForcesValues(ostrana::data_store acquisition);
PyObject *qvtGetMomentsValues(ostrana::data_store acquisition);
PyObject *qvtGetMarkersValues(ostrana::data_store acquisition);
PyObject *qvtGetPointsValues(ostrana::data_store acquisition);
PyObject *qvtGetPowersValues(ostrana::data_store acquisition);
// Four outputs, so Python gets a list of four in this order: times, labels, descriptions, values.
// Scripts unpack by position, so a new output belongs at the end.
void qvtGetEventsValues(PyObject *&times, PyObject *&labels, PyObject *&descriptions, PyObject *&values, ostrana::data_store acquisition);

void throw_type_error(PyObject *object);
// The const on a by-value parameter is not part of the function's type, so a definition without it
// still matches this declaration.
PyObject *metadata_from_data_set(ostrana::data_set const set);
PyObject *from_pembrix_json(pembrix::json const value);
pembrix::json *pembrix_to_json(PyObject *object);

#endif
