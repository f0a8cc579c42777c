// The native part of the Python module: a thin binding of the C API (the
// same stable surface any program uses), with plain Python values in and
// out. varnol/__init__.py builds the Pythonic classes on it.
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <vector>

#include "varnol.h"

namespace varnol {

namespace py = pybind11;

namespace {

// The Python exception type, made once when the module is loaded.
PyObject* errorType = nullptr;

// Message lines hold paths (the system's bytes: UTF-8 here) and entry names
// (EUC-KR): a line is read as UTF-8, else as EUC-KR, else as UTF-8 with the
// bytes that do not decode escaped.
py::str text(const std::string& line) {
    const auto size = static_cast<Py_ssize_t>(line.size());
    // UTF-8 goes first because its strict form rejects most EUC-KR text: the syllable stored as B0
    // A1 fails, as B0 cannot start a UTF-8 character, and the second pass reads it. The other
    // order would turn the UTF-8 bytes C3 A9 into a Korean syllable.
    for (const char* encoding : {"utf-8", "euc-kr"}) {
        PyObject* decoded = PyUnicode_Decode(line.data(), size, encoding, "strict");
        // PyUnicode_Decode returns a new reference, so it is stolen; borrowing it would leak the
        // string.
        if (decoded != nullptr) return py::reinterpret_steal<py::str>(decoded);
        // The failed decode leaves a Python error pending, which must be gone before the next
        // Python call.
        PyErr_Clear();
    }
    // A lone byte FF, refused by both encodings, comes out here as the four characters \xff.
    PyObject* escaped = PyUnicode_Decode(line.data(), size, "utf-8", "backslashreplace");
    if (escaped == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(escaped);
}

// Each line is decoded on its own, so one list can mix UTF-8 paths and EUC-KR names.
py::list textList(const std::vector<std::string>& lines) {
    py::list result;
    for (const std::string& line : lines) result.append(text(line));
    return result;
}

// Carries a failed status from any binding function to the translator registered in the module
// body, which turns it into the Python exception. It does not derive from std::exception.
struct Failure {
    varnol_status status;
    std::string message;
};

// An empty message is replaced by the library's fixed text for the status, so callers with nothing
// to add may pass "".
[[noreturn]] void fail(varnol_status status, const std::string& message) {
    throw Failure{status, message.empty() ? varnol_error_message(status) : message};
}

// A call's callbacks: message lines kept for the exception, progress handed
// to a Python callable whose true result (or exception) cancels.
struct Calls {
    std::vector<std::string> lines;
    // Null when never assigned, as in actScale, or None when Python passed None; both mean no
    // progress reports.
    py::object progress;
    // The exception the progress callable raised, parked here until the library call has returned.
    std::optional<py::error_already_set> raised;

    // The result holds this object's address, so the Calls must stay in place for as long as the
    // library may call back. Callbacks not set here stay null.
    varnol_callbacks callbacks() {
        varnol_callbacks result{};
        result.context = this;
        // The line is copied, so the library's buffer need not outlive the callback. The lambdas
        // capture nothing, as they must convert to plain C function pointers; the object comes
        // back through the context.
        result.message = [](void* self, const char* line) { static_cast<Calls*>(self)->lines.emplace_back(line); };
        if (progress && !progress.is_none()) {
            result.progress = [](void* context, varnol_u64 done, varnol_u64 total) -> int {
                auto& self = *static_cast<Calls*>(context);
                try {
                    // Python truth decides: a callable that returns nothing gives None, hence 0,
                    // and the work goes on. The binding never releases the interpreter lock, so
                    // calling Python from here is allowed.
                    return py::bool_(self.progress(done, total)) ? 1 : 0;
                } catch (py::error_already_set& error) {
                    // A C++ exception must not unwind through the C library, so it is kept and 1
                    // asks the library to stop; check throws it again afterwards.
                    self.raised = std::move(error);
                    return 1;
                }
            };
        }
        return result;
    }
    // The words of the failure: the lines of the call, else the fixed text.
    std::string words() const {
        std::string text;
        for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
        return text;
    }
    // Run after the library call. A parked exception comes before the status, so the Python caller
    // sees the error of its own callable and not the cancellation it caused. With partialIsFine a
    // partial result counts as success and its lines stay for the caller.
    void check(varnol_status status, bool partialIsFine = false) {
        if (raised) throw std::move(*raised);
        if (status == VARNOL_OK || (partialIsFine && status == VARNOL_ERROR_PARTIAL)) return;
        fail(status, words());
    }
};

// Copies by length, so zero bytes in file data survive. Names are later passed with c_str() and so
// end at their first zero byte.
std::string bytesOf(const py::bytes& value) { return std::string(value); }

// Python reads these values by position, so the order is part of the interface. The name stays
// bytes, undecoded, and can be handed back to find, read or extract.
py::tuple entryTuple(const varnol_entry& entry) {
    return py::make_tuple(py::bytes(entry.name), entry.stored_length, entry.aligned_length, entry.real_length,
                          entry.flags, entry.offset, entry.archive_index);
}

// Owns one library handle and the Calls whose address was given to the library at opening. Copying
// is forbidden because a copy would close the handle twice and leave the callbacks pointing at the
// first object.
class Set {
public:
    explicit Set(const std::vector<std::string>& paths) {
        std::vector<const char*> names;
        for (const std::string& path : paths) names.push_back(path.c_str());
        varnol_callbacks callbacks = calls_.callbacks();
        // A damaged index still gives a set with the entries before the damage.
        calls_.check(varnol_set_open(names.data(), names.size(), &callbacks, &set_), true);
        // The opening's lines are dropped here, so they cannot show up among those of a later
        // call.
        calls_.lines.clear();
    }
    ~Set() { close(); }
    Set(const Set&) = delete;
    Set& operator=(const Set&) = delete;

    // Can run twice, from Python and then from the destructor; the reset makes the second run pass
    // null instead of a handle already closed.
    void close() {
        varnol_set_close(set_);
        set_ = nullptr;
    }
    // The public methods that need the set fetch it here, so using one after close raises an error
    // instead of passing null to the library.
    varnol_set* handle() const {
        if (set_ == nullptr) fail(VARNOL_ERROR_ARGUMENT, "the archive set is closed");
        return set_;
    }
    size_t count() const { return varnol_set_entry_count(handle()); }
    size_t archiveCount() const { return varnol_set_archive_count(handle()); }

    // Every record in table order, as tuples (the cheapest Python values).
    py::list entries() const {
        varnol_set* set = handle();
        const size_t count = varnol_set_entry_count(set);
        // The list starts with count empty slots, and each must be filled before Python sees it.
        py::list result(count);
        varnol_entry entry{};
        for (size_t i = 0; i < count; ++i) {
            varnol_set_entry(set, i, &entry);
            // PyList_SET_ITEM takes over the reference, so release() gives it up without lowering
            // the count.
            PyList_SET_ITEM(result.ptr(), static_cast<Py_ssize_t>(i), entryTuple(entry).release().ptr());
        }
        return result;
    }
    py::object find(const py::bytes& name) const {
        varnol_entry entry{};
        // Any status but OK becomes None, not just a missing name.
        if (varnol_set_find(handle(), bytesOf(name).c_str(), &entry) != VARNOL_OK) return py::none();
        return entryTuple(entry);
    }
    py::bytes read(const py::bytes& name) {
        const unsigned char* data = nullptr;
        size_t length = 0;
        const varnol_status status = varnol_set_read_owned(handle(), bytesOf(name).c_str(), &data, &length);
        if (status != VARNOL_OK) fail(status, messageOr(status));
        // py::bytes copies the data, so the Python value does not depend on the library's buffer.
        return py::bytes(reinterpret_cast<const char*>(data), length);
    }
    // The message lines of the extraction (kept files, refused names).
    py::list extract(const std::string& folder, const std::optional<std::vector<py::bytes>>& names,
                                     bool overwrite) {
        varnol_set* set = handle();
        std::vector<std::string> stored;
        std::vector<const char*> pointers;
        if (names) {
            for (const py::bytes& name : *names) stored.push_back(bytesOf(name));
            // The pointers are taken only once stored is complete: a growing vector moves its
            // strings, and pointers collected along the way could dangle.
            for (const std::string& name : stored) pointers.push_back(name.c_str());
        }
        // The extraction takes no callbacks of its own; its lines arrive through those given at
        // opening, so older ones are removed first.
        calls_.lines.clear();
        // None from Python passes a null list with a count of 0, while a given list passes its
        // names.
        const varnol_status status = varnol_set_extract(set, folder.c_str(), names ? pointers.data() : nullptr,
                                                        pointers.size(), overwrite ? 1 : 0);
        std::vector<std::string> lines = std::move(calls_.lines);
        calls_.lines.clear();
        if (status != VARNOL_OK && status != VARNOL_ERROR_PARTIAL) fail(status, messageOr(status));
        // Unlike merge and repack, a partial extraction raises, with its lines joined as the
        // message.
        if (status == VARNOL_ERROR_PARTIAL) {
            std::string text;
            for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
            fail(status, text);
        }
        return textList(lines);
    }

private:
    // For calls that report through the set itself and not through message lines; when the set has
    // no text, the fixed one is used.
    std::string messageOr(varnol_status status) const {
        const std::string message = varnol_set_message(set_);
        return message.empty() ? varnol_error_message(status) : message;
    }

    Calls calls_;
    varnol_set* set_ = nullptr;
};

// Owns an archive being written. A null writer_ means it was finished or discarded, and from then
// on add and finish raise an error while discard may still be called.
class Writer {
public:
    Writer(const std::string& path, int version) {
        varnol_callbacks callbacks = calls_.callbacks();
        calls_.check(varnol_writer_create(path.c_str(), version, &callbacks, &writer_));
    }
    // A Writer that Python drops without calling finish is discarded.
    ~Writer() { discard(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void add(const py::bytes& name, const py::bytes& data) {
        if (writer_ == nullptr) fail(VARNOL_ERROR_ARGUMENT, "the archive is already finished");
        const std::string bytes = bytesOf(data);
        // Keeps the failure text to the lines of this one add.
        calls_.lines.clear();
        calls_.check(varnol_writer_add(writer_, bytesOf(name).c_str(), bytes.data(), bytes.size()));
    }
    void finish() {
        if (writer_ == nullptr) fail(VARNOL_ERROR_ARGUMENT, "the archive is already finished");
        varnol_writer* writer = writer_;
        // The handle is given up before the call, so even when finishing fails the destructor does
        // not discard it again.
        writer_ = nullptr;
        calls_.check(varnol_writer_finish(writer));
    }
    void discard() {
        varnol_writer_discard(writer_);
        writer_ = nullptr;
    }

private:
    Calls calls_;
    varnol_writer* writer_ = nullptr;
};

py::list merge(const std::string& patch, const std::string& target, py::object progress) {
    Calls calls;
    calls.progress = std::move(progress);
    const varnol_callbacks callbacks = calls.callbacks();
    // A partial merge is not an error here: the lines returned tell what happened.
    calls.check(varnol_merge(patch.c_str(), target.c_str(), &callbacks), true);
    return textList(calls.lines);
}

varnol_u64 subtract(const std::string& target, const std::string& other, int mode, py::object progress) {
    Calls calls;
    calls.progress = std::move(progress);
    const varnol_callbacks callbacks = calls.callbacks();
    varnol_u64 removed = 0;
    // Here a partial result does raise, and on success the message lines are dropped in favour of
    // the count.
    calls.check(varnol_subtract(target.c_str(), other.c_str(), mode, &callbacks, &removed));
    return removed;
}

py::list repack(const std::string& path, bool dropDamaged, py::object progress) {
    Calls calls;
    calls.progress = std::move(progress);
    const varnol_callbacks callbacks = calls.callbacks();
    calls.check(varnol_repack(path.c_str(), dropDamaged ? 1 : 0, &callbacks), true);
    return textList(calls.lines);
}

// The damaged entries' lines; empty when every entry reads.
py::list verify(const std::vector<std::string>& paths, py::object progress) {
    Calls calls;
    calls.progress = std::move(progress);
    const varnol_callbacks callbacks = calls.callbacks();
    std::vector<const char*> names;
    for (const std::string& path : paths) names.push_back(path.c_str());
    const varnol_status status = varnol_verify(names.data(), names.size(), &callbacks, nullptr);
    // Damage is the finding, not a failure, so that status skips the check and the lines are
    // returned. A parked exception still goes through check, which throws it whatever the status.
    if (status != VARNOL_ERROR_DAMAGED || calls.raised) calls.check(status);
    return textList(calls.lines);
}

py::tuple decodeSprite(const py::bytes& file) {
    const std::string bytes = bytesOf(file);
    varnol_sprite* sprite = nullptr;
    const varnol_status status = varnol_sprite_decode(bytes.data(), bytes.size(), &sprite);
    if (status != VARNOL_OK) fail(status, "");
    py::list frames;
    for (int i = 0; i < varnol_sprite_frame_count(sprite); ++i) {
        varnol_frame frame{};
        varnol_sprite_frame(sprite, i, &frame);
        // Widened before multiplying, so large frames do not overflow int; a 2 by 3 frame gives 24
        // bytes.
        const size_t size = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4;
        frames.append(py::make_tuple(frame.width, frame.height,
                                     py::bytes(reinterpret_cast<const char*>(frame.rgba), size)));
    }
    // Built before the sprite is freed, because the palette is read from it; py::bytes makes its
    // own copy.
    py::tuple result = py::make_tuple(varnol_sprite_indexed_count(sprite), frames,
                                      py::bytes(reinterpret_cast<const char*>(varnol_sprite_palette(sprite)), 1024));
    varnol_sprite_free(sprite);
    return result;
}

py::tuple layerTuple(const varnol_layer& l) {
    return py::make_tuple(l.x, l.y, l.sprite_number, l.mirror, py::make_tuple(l.red, l.green, l.blue, l.alpha),
                          l.x_scale, l.y_scale, l.rotation, l.sprite_type,
                          l.has_size ? py::object(py::make_tuple(l.width, l.height)) : py::object(py::none()));
}

// (version, actions, events): each action (delay, frames), each frame
// (event index, layers, anchor), each layer a tuple as layerTuple gives it.
py::tuple decodeAnimation(const py::bytes& file) {
    const std::string bytes = bytesOf(file);
    varnol_animation* animation = nullptr;
    const varnol_status status = varnol_animation_decode(bytes.data(), bytes.size(), &animation);
    if (status != VARNOL_OK) fail(status, "");
    py::list actions;
    for (int a = 0; a < varnol_animation_action_count(animation); ++a) {
        py::list frames;
        for (int f = 0; f < varnol_animation_frame_count(animation, a); ++f) {
            py::list layers;
            for (int l = 0; l < varnol_animation_layer_count(animation, a, f); ++l) {
                varnol_layer layer{};
                varnol_animation_layer(animation, a, f, l, &layer);
                layers.append(layerTuple(layer));
            }
            // Zeroed for each frame, so an anchor can never be carried over from the frame before.
            int x = 0;
            int y = 0;
            varnol_animation_anchor(animation, a, f, &x, &y);
            frames.append(py::make_tuple(varnol_animation_event_index(animation, a, f), layers, py::make_tuple(x, y)));
        }
        // The delay belongs to the whole action, not to single frames.
        actions.append(py::make_tuple(varnol_animation_frame_delay(animation, a), frames));
    }
    py::list events;
    for (int e = 0; e < varnol_animation_event_count(animation); ++e) {
        events.append(py::bytes(varnol_animation_event_name(animation, e)));
    }
    // Everything is in Python values by now, so the animation can be freed before returning.
    py::tuple result = py::make_tuple(varnol_animation_version(animation), actions, events);
    varnol_animation_free(animation);
    return result;
}

py::list actScale(const std::string& path, float x, float y) {
    Calls calls;
    const varnol_callbacks callbacks = calls.callbacks();
    calls.check(varnol_act_scale(path.c_str(), x, y, &callbacks));
    return textList(calls.lines);
}

// The colour order is alpha, blue, green, red, the reverse of the tuple layerTuple gives; swapped
// arguments would go unnoticed, as all four are int.
py::list actColour(const std::string& path, int alpha, int blue, int green, int red) {
    Calls calls;
    const varnol_callbacks callbacks = calls.callbacks();
    calls.check(varnol_act_colour(path.c_str(), alpha, blue, green, red, &callbacks));
    return textList(calls.lines);
}

// Shared by both directions, since the two converters have the same signature. Any failure, a
// buffer too small included, gives None.
py::object convertName(varnol_status (*convert)(const char*, char*, size_t, size_t*), const std::string& name) {
    std::string buffer(name.size() * 3 + 4, '\0');
    size_t needed = 0;
    if (convert(name.c_str(), buffer.data(), buffer.size(), &needed) != VARNOL_OK) return py::none();
    // The needed size counts the closing zero, which is cut off: 6 for a result of five letters
    // leaves 5.
    buffer.resize(needed - 1);
    return py::bytes(buffer);
}

}  // namespace

}  // namespace varnol

using namespace varnol;

PYBIND11_MODULE(_varnol, m) {
    m.doc() = "The native binding of libvarnol; use the varnol package.";
    // This reference is never released, so the type lives as long as the process and the
    // translator can always use it.
    errorType = PyErr_NewExceptionWithDoc("varnol.VarnolError",
                                          "A libvarnol call failed: str() is its message, status its libvarnol status.", PyExc_Exception,
                                          nullptr);
    m.attr("VarnolError") = py::handle(errorType);
    // Only Failure is caught; any other exception leaves the lambda again and pybind11 offers it
    // to its other translators.
    py::register_exception_translator([](std::exception_ptr pointer) {
        try {
            if (pointer) std::rethrow_exception(pointer);
        } catch (const Failure& failure) {
            // Borrowing adds a reference for the temporary object, so the global keeps its own
            // when that object goes away.
            py::object error = py::reinterpret_borrow<py::object>(errorType)(text(failure.message));
            error.attr("status") = static_cast<int>(failure.status);
            PyErr_SetObject(errorType, error.ptr());
        }
    });
    m.def("version", [] { return std::string(varnol_version()); });
    m.def("status_text", [](int status) { return std::string(varnol_error_message(static_cast<varnol_status>(status))); });
    // Stored bytes in, str out; a name that cannot be converted gives None, which is passed on
    // before decode is tried.
    m.def("name_to_utf8", [](const py::bytes& stored) {
        py::object converted = convertName(varnol_name_to_utf8, bytesOf(stored));
        return converted.is_none() ? converted : converted.attr("decode")("utf-8");
    });
    m.def("name_from_utf8", [](const std::string& text) { return convertName(varnol_name_from_utf8, text); });

    // No argument has a name or default in these bindings, so Python must pass every one by
    // position, with None for an unwanted progress or name list.
    py::class_<Set>(m, "Set")
        .def(py::init<const std::vector<std::string>&>())
        .def("close", &Set::close)
        .def("count", &Set::count)
        .def("archive_count", &Set::archiveCount)
        .def("entries", &Set::entries)
        .def("find", &Set::find)
        .def("read", &Set::read)
        .def("extract", &Set::extract);
    py::class_<Writer>(m, "Writer")
        .def(py::init<const std::string&, int>())
        .def("add", &Writer::add)
        .def("finish", &Writer::finish)
        .def("discard", &Writer::discard);
    m.def("merge", &merge);
    m.def("subtract", &subtract);
    m.def("repack", &repack);
    m.def("verify", &verify);
    m.def("decode_sprite", &decodeSprite);
    m.def("decode_animation", &decodeAnimation);
    m.def("act_scale", &actScale);
    m.def("act_colour", &actColour);
}
