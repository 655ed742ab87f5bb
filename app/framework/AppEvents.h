#pragma once
// Ids of the application's events (posted to the notification centre) and of its pool-task kinds. Both
// share one numbering from 20000001 up, so an id never means two things; the update state is 10000001.

#include <cstdint>

namespace MyApp {

// Events, with their senders.
constexpr int32_t MSGWND_EVENT_CHANGE_UPDATESTATE = 10000001;      // update check: state 2..9
constexpr int32_t MSGWND_EVENT_CHECK_FACE = 20000015;              // face items: current face chosen
constexpr int32_t MSGWND_EVENT_BEGIN_FACEDETECT = 20000016;        // face detection run
constexpr int32_t MSGWND_EVENT_FINISH_FACEDETECT = 20000017;       // face detection run
constexpr int32_t MSGWND_EVENT_DELETE_FACE = 20000018;             // handled by the edit view; never sent
constexpr int32_t MSGWND_EVENT_FINISH_EDIT = 20000021;             // edit processor
constexpr int32_t MSGWND_EVENT_ADD_FIRSTFILE = 20000054;           // photo-set tasks
constexpr int32_t MSGWND_EVENT_BEGIN_PARSEFILE = 20000055;         // photo-set tasks
constexpr int32_t MSGWND_EVENT_PROGRESS_ENUMDIR = 20000056;        // photo-set tasks
constexpr int32_t MSGWND_EVENT_FINISH_PARSEFILE = 20000057;        // photo-set tasks
constexpr int32_t MSGWND_EVENT_FINISH_PARSEALL = 20000058;         // photo-set tasks
constexpr int32_t MSGWND_EVENT_FINISH_LOADMODELTHUMB = 20000062;   // sample-set loader
constexpr int32_t MSGWND_EVENT_FINISH_LOADMODELIMAGE = 20000063;   // sample-set loader
constexpr int32_t MSGWND_EVENT_BEGIN_EXPORT_ONEFILE = 20000081;    // export processor
constexpr int32_t MSGWND_EVENT_FINISH_EXPORT_ONESTYLE = 20000082;  // export processor
constexpr int32_t MSGWND_EVENT_FINISH_EXPORT_ONEFILE = 20000083;   // export processor
constexpr int32_t MSGWND_EVENT_FINISH_EXPORT = 20000084;           // export processor (not when cancelled)
constexpr int32_t MSGWND_EVENT_FAIL_EXPORT_ONEFILE = 20000085;     // export processor
constexpr int32_t MSGWND_EVENT_PROGRESS_DELETEORG = 20000091;      // export pages: index and total
// Per-loader events: the base plus the loader's number, so two loaders never see each other's events.
constexpr int32_t MSGWND_EVENT_FINISH_LOADORGIMAGE = 20000200;  // + full-size loader number
constexpr int32_t MSGWND_EVENT_FINISH_LOADTHUMB = 20000231;     // + thumbnail loader number

constexpr int32_t LoadOrgImageEvent(int32_t loader) {
  return MSGWND_EVENT_FINISH_LOADORGIMAGE + loader;
}
constexpr int32_t LoadThumbEvent(int32_t loader) {
  return MSGWND_EVENT_FINISH_LOADTHUMB + loader;
}

// Pool-task kinds (a coalescing queue collapses waiting tasks of one kind).
constexpr int32_t TASK_ID_READ_THUMB = 20000001;
constexpr int32_t TASK_ID_READ_ORGIMAGE = 20000005;
constexpr int32_t TASK_ID_FACEDETECT = 20000014;
constexpr int32_t TASK_ID_EDIT_IMAGE = 20000020;
constexpr int32_t TASK_ID_LOAD_STYLES = 20000050;
constexpr int32_t TASK_ID_LOAD_FEATUREMODELS = 20000051;
constexpr int32_t TASK_ID_PARSE_PHOTOINFO = 20000052;
constexpr int32_t TASK_ID_ENUM_FOLDER = 20000053;
constexpr int32_t TASK_ID_MODEL_LOADER = 20000060;
constexpr int32_t TASK_ID_EXPORT = 20000080;
constexpr int32_t TASK_ID_DELETE_EXPORT_ORG = 20000090;

}  // namespace MyApp
