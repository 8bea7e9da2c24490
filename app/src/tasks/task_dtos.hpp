#pragma once
// Tasks and projects as the web application sees them: json_object(task, zone) is the reply of the task commands,
// write_object(writer, task, zone) the bootstrap's list. Every key is always written; an absent value is null.

#include "json/json_fields.hpp"
#include "tesmo_core/records.hpp"
#include "tesmo_core/time.hpp"

namespace tesmo {

// The keys of a task, in order, read from the record: ids as text, instants as UTC seconds; dueDateLocal,
// dueTimeLocal and completedDateLocal are the report zone's local date and time, null without the instant or when
// the zone cannot place it. Never fails. Fields: JsonWriter or OrderedJsonFields (json/json_fields.hpp).
template <class Fields>
void write_fields(Fields& out, const tesmo_core::Task& task, const tesmo_core::time::ReportZone& zone);

// The keys of a project, in order.
template <class Fields>
void write_fields(Fields& out, const tesmo_core::Project& project);

}  // namespace tesmo
