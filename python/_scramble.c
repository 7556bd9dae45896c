/* scramble._scramble: the scrambled text format for Python, over
 * libscramble, which is linked into this module. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <pythread.h>

#include "scramble.h"

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

/* Below this the GIL is kept: releasing it costs more than the call. */
#define GIL_FREE_BYTES (64 * 1024)

PyDoc_STRVAR(module_doc,
"The C half of the scramble module: the one-shot calls and the\n"
"incremental objects over libscramble.  Use the module scramble.");

/* data as a contiguous buffer of bytes; a str is refused with words that
 * say why, since the format works on bytes and a text has many encodings. */
static int
get_bytes(PyObject *data, Py_buffer *view)
{
    /* Subclasses of str are caught here too. Without this test the call below would still fail,
       but with a message that does not mention encoding. */
    if (PyUnicode_Check(data)) {
        PyErr_SetString(PyExc_TypeError,
                        "a bytes-like object is required, not 'str' "
                        "(encode the text first, e.g. text.encode('utf-8'))");
        return -1;
    }
    /* PyBUF_SIMPLE asks for one contiguous run of bytes, so an object that cannot give one raises
       here. On success the caller owns the view and must release it on every path. */
    return PyObject_GetBuffer(data, view, PyBUF_SIMPLE);
}

/* A large output is fresh memory, whose page faults would cost more than
 * the coding: where the system has huge pages on request, it asks for
 * them, so that it takes one fault where it took 512. */
static void
want_huge_pages(char *p, size_t n)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    /* The address masks below rely on this being a power of two: 2 MiB. */
    const uintptr_t huge = 2u << 20;
    /* Under 8 MiB no advice is given. */
    if (n < 4 * huge)
        return;
    /* The start is rounded up and the end down, so that the advice covers only whole 2 MiB pages
       inside the buffer and never touches a neighbour's memory. With p 1 MiB past a boundary and n
       of 8 MiB, the range runs from 2 MiB to 8 MiB, counted from that boundary: 6 MiB are advised. */
    const uintptr_t start = ((uintptr_t)p + huge - 1) & ~(huge - 1);
    const uintptr_t end = ((uintptr_t)p + n) & ~(huge - 1);
    /* The advice is only a hint: if the system refuses it the memory works as before, so the
       result is dropped. */
    if (end > start)
        (void)madvise((void *)start, end - start, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

/* data's buffer into view, and a bytes object with room for what it
 * gives either way (both rooms are 2n + 1); NULL, with view released,
 * after an error. */
static PyObject *
open_call(PyObject *data, Py_buffer *view)
{
    if (get_bytes(data, view) < 0)
        return NULL;
    const size_t n = (size_t)view->len;
    /* The largest n for which 2n + 1 still fits in Py_ssize_t is (PY_SSIZE_T_MAX - 1) / 2. Past it
       the size passed below would overflow, so it is refused as out of memory before anything is
       allocated. */
    if (n > ((size_t)PY_SSIZE_T_MAX - 1) / 2) {
        PyBuffer_Release(view);
        return PyErr_NoMemory();
    }
    /* With NULL the bytes are left uninitialised, and the object belongs to this call alone, so it
       may be written to until it is handed to Python. Callers must shrink it to the length really
       written, or the unset tail would show. */
    PyObject *out = PyBytes_FromStringAndSize(NULL, (Py_ssize_t)scramble_encode_room(n));
    if (out == NULL) {
        PyBuffer_Release(view);
        return NULL;
    }
    /* This has to come before the first write: pages already touched have had their faults. */
    want_huge_pages(PyBytes_AS_STRING(out), scramble_encode_room(n));
    return out;
}

/* The shape that the library's whole-text encoder and decoder share: input, its length, output and
   flags, giving the number of bytes written. */
typedef size_t (*one_shot_fn)(const void *, size_t, void *, unsigned);

static PyObject *
one_shot(PyObject *data, int crlf, one_shot_fn code)
{
    Py_buffer view;
    PyObject *out = open_call(data, &view);
    if (out == NULL)
        return NULL;
    const size_t n = (size_t)view.len;
    const unsigned flags = crlf ? SCRAMBLE_CRLF : 0;
    size_t done;
    /* An input of 65535 bytes keeps the GIL and one of 65536 releases it. Inside the released part
       no Python object may be created or have its count changed; the held view keeps the input in
       place, and no other thread has seen out yet. */
    if (n >= GIL_FREE_BYTES) {
        Py_BEGIN_ALLOW_THREADS
        done = code(view.buf, n, PyBytes_AS_STRING(out), flags);
        Py_END_ALLOW_THREADS
    } else {
        done = code(view.buf, n, PyBytes_AS_STRING(out), flags);
    }
    PyBuffer_Release(&view);
    /* Cuts the object from its worst-case room to the bytes written. On failure _PyBytes_Resize
       frees the object, sets out to NULL and raises MemoryError, so there is nothing left to
       release here. */
    if (_PyBytes_Resize(&out, (Py_ssize_t)done) < 0)
        return NULL;
    return out;
}

/* The empty first name makes data positional only; the $ in the format strings makes crlf keyword
   only. */
static char *one_shot_keywords[] = {"", "crlf", NULL};

PyDoc_STRVAR(scramble_doc,
"scramble(data, /, *, crlf=False)\n--\n\n"
"Scramble a whole text: data is any bytes-like object, and the result\n"
"is the bytes that the scramble program writes for it.\n\n"
"With crlf=True the text is taken as DOS and Windows store it: its CRs\n"
"are not part of it, and a ^Z (0x1A) ends it.");

static PyObject *
scramble_scramble(PyObject *module, PyObject *args, PyObject *kwargs)
{
    (void)module;
    /* A borrowed reference: args keeps the object alive for the length of the call. */
    PyObject *data;
    /* The p format stores the truth of any object as 0 or 1, and leaves this default when crlf is
       not given. */
    int crlf = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|$p:scramble", one_shot_keywords, &data,
                                     &crlf))
        return NULL;
    return one_shot(data, crlf, scramble_encode_buffer);
}

PyDoc_STRVAR(unscramble_doc,
"unscramble(data, /, *, crlf=False)\n--\n\n"
"Unscramble a whole scrambled text: data is any bytes-like object, and\n"
"the result is the bytes that the unscramble program writes for it.\n"
"Any bytes are accepted.\n\n"
"With crlf=True the text comes back as DOS and Windows store it: a CR\n"
"before each LF.");

static PyObject *
scramble_unscramble(PyObject *module, PyObject *args, PyObject *kwargs)
{
    (void)module;
    PyObject *data;
    int crlf = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|$p:unscramble", one_shot_keywords, &data,
                                     &crlf))
        return NULL;
    return one_shot(data, crlf, scramble_decode_buffer);
}

/* The incremental objects.  One type serves both ways; each call goes
 * through its own table of the library's functions. */
typedef struct {
    /* The state is passed as void * so that one table type fits the encoder and the decoder; the
       wrappers below cast it back. Calling the library's functions directly through pointers of
       another type would be undefined behaviour. */
    size_t (*code)(void *state, const void *in, size_t n, void *out);
    size_t (*end)(void *state, void *out);
    int (*init)(void *state, unsigned flags);
    /* The type's name as Python shows it, used in error messages. */
    const char *name;
} coder_calls;

/* One object is one text. The calls table, set at creation, decides which member of the union is
   in use, and the lock guards both the state and the change of finished. */
typedef struct {
    PyObject_HEAD
    union {
        scramble_encoder encoder;
        scramble_decoder decoder;
    } state;
    /* Points to a static table, so it is never freed. */
    const coder_calls *calls;
    PyThread_type_lock lock; /* the state is used with the GIL released */
    int crlf;
    int finished;
} coder_object;

static size_t encode_call(void *s, const void *in, size_t n, void *out)
{ return scramble_encode((scramble_encoder *)s, in, n, out); }
static size_t encode_end_call(void *s, void *out)
{ return scramble_encode_end((scramble_encoder *)s, out); }
static int encoder_init_call(void *s, unsigned flags)
{ return scramble_encoder_init((scramble_encoder *)s, flags); }
static size_t decode_call(void *s, const void *in, size_t n, void *out)
{ return scramble_decode((scramble_decoder *)s, in, n, out); }
static size_t decode_end_call(void *s, void *out)
{ return scramble_decode_end((scramble_decoder *)s, out); }
static int decoder_init_call(void *s, unsigned flags)
{ return scramble_decoder_init((scramble_decoder *)s, flags); }

static const coder_calls scrambler_calls = {encode_call, encode_end_call, encoder_init_call,
                                            "Scrambler"};
static const coder_calls unscrambler_calls = {decode_call, decode_end_call, decoder_init_call,
                                              "Unscrambler"};

/* Another thread may be in a call on the same object; wait for it with
 * the GIL released, so that it can finish. */
static void
lock_coder(coder_object *self)
{
    /* The first try does not wait, so an uncontended call keeps the GIL. Waiting with the GIL held
       would deadlock: the lock's holder may need the GIL back before it can reach its release. The
       lock is not recursive, so a thread that already holds it must not call this again. */
    if (!PyThread_acquire_lock(self->lock, 0)) {
        Py_BEGIN_ALLOW_THREADS
        PyThread_acquire_lock(self->lock, 1);
        Py_END_ALLOW_THREADS
    }
}

static PyObject *
coder_new(PyTypeObject *type, PyObject *args, PyObject *kwargs, const coder_calls *calls)
{
    static char *keywords[] = {"crlf", NULL};
    int crlf = 0;
    char format[32];
    /* The name after the colon makes argument errors name the right type. The longer result,
       "|$p:Unscrambler", takes 16 bytes with its NUL. */
    PyOS_snprintf(format, sizeof format, "|$p:%s", calls->name);
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, keywords, &crlf))
        return NULL;
    /* tp_alloc zeroes the memory, so finished starts at 0 and lock at NULL, which coder_dealloc
       relies on if the lock cannot be made. */
    coder_object *self = (coder_object *)type->tp_alloc(type, 0);
    if (self == NULL)
        return NULL;
    self->calls = calls;
    self->crlf = crlf;
    self->lock = PyThread_allocate_lock();
    if (self->lock == NULL) {
        Py_DECREF(self);
        PyErr_SetString(PyExc_MemoryError, "cannot allocate a lock");
        return NULL;
    }
    /* The flags are given once, here: the later calls on the state take none. */
    calls->init(&self->state, crlf ? SCRAMBLE_CRLF : 0);
    return (PyObject *)self;
}

static PyObject *
scrambler_new(PyTypeObject *type, PyObject *args, PyObject *kwargs)
{
    return coder_new(type, args, kwargs, &scrambler_calls);
}

static PyObject *
unscrambler_new(PyTypeObject *type, PyObject *args, PyObject *kwargs)
{
    return coder_new(type, args, kwargs, &unscrambler_calls);
}

static void
coder_dealloc(coder_object *self)
{
    /* The type is read first, since self is gone after tp_free. Instances of a heap type own a
       reference to it, which is dropped last. The lock cannot be in use here, as a running
       method's caller still holds a reference to the object. */
    PyTypeObject *type = Py_TYPE(self);
    if (self->lock != NULL)
        PyThread_free_lock(self->lock);
    type->tp_free((PyObject *)self);
    Py_DECREF(type);
}

/* Returns -1 with ValueError set once the text has ended. It is called with the lock held, so that
   a thread that waited while another ran finish() sees the flag set. */
static int
refuse_finished(coder_object *self)
{
    if (!self->finished)
        return 0;
    PyErr_Format(PyExc_ValueError,
                 "%s.finish() has been called: its text has ended, and a new %s "
                 "takes the next one", self->calls->name, self->calls->name);
    return -1;
}

static PyObject *
coder_update(coder_object *self, PyObject *data)
{
    Py_buffer view;
    /* The buffer and the output are made before the lock is taken: getting a buffer may run the
       exporter's own code, which could call this same object and wait forever. An error here also
       has no lock to give back. */
    PyObject *out = open_call(data, &view);
    if (out == NULL)
        return NULL;
    const size_t n = (size_t)view.len;
    lock_coder(self);
    size_t done = 0;
    int refused = refuse_finished(self);
    /* The lock stays held while the GIL is released, so pieces from several threads go through the
       state one at a time, in the order in which they get the lock. */
    if (!refused && n >= GIL_FREE_BYTES) {
        Py_BEGIN_ALLOW_THREADS
        done = self->calls->code(&self->state, view.buf, n, PyBytes_AS_STRING(out));
        Py_END_ALLOW_THREADS
    } else if (!refused) {
        done = self->calls->code(&self->state, view.buf, n, PyBytes_AS_STRING(out));
    }
    /* The refused path comes through here as well, so that the lock and the view are released
       exactly once either way. */
    PyThread_release_lock(self->lock);
    PyBuffer_Release(&view);
    if (refused) {
        Py_DECREF(out);
        return NULL;
    }
    if (_PyBytes_Resize(&out, (Py_ssize_t)done) < 0)
        return NULL;
    return out;
}

static PyObject *
coder_finish(coder_object *self, PyObject *unused)
{
    (void)unused;
    /* The last bytes go to the stack first, so the bytes object can be made after the lock is
       released. */
    char end[SCRAMBLE_END_ROOM];
    lock_coder(self);
    size_t done = 0;
    int refused = refuse_finished(self);
    if (!refused) {
        done = self->calls->end(&self->state, end);
        /* Set under the same hold of the lock as the end call, so no update() can slip in between
           them. */
        self->finished = 1;
    }
    PyThread_release_lock(self->lock);
    if (refused)
        return NULL;
    return PyBytes_FromStringAndSize(end, (Py_ssize_t)done);
}

static PyObject *
coder_get_crlf(coder_object *self, void *closure)
{
    (void)closure;
    return PyBool_FromLong(self->crlf);
}

static PyObject *
coder_get_finished(coder_object *self, void *closure)
{
    (void)closure;
    /* Read without the lock, so it does not wait for a call running in another thread. The flag is
       written with the GIL held, as it is here. */
    return PyBool_FromLong(self->finished);
}

PyDoc_STRVAR(scrambler_update_doc,
"update(data, /)\n--\n\n"
"Scramble the next piece of the text and return what it gives.  A tab\n"
"at the end of data is held until the next call or finish() shows\n"
"whether it ends the text.  ValueError after finish().");

PyDoc_STRVAR(scrambler_finish_doc,
"finish()\n--\n\n"
"End the text and return its last bytes: a tab held back, written as\n"
"the final tab of a text is.  After it, update() and finish() raise\n"
"ValueError.");

PyDoc_STRVAR(unscrambler_update_doc,
"update(data, /)\n--\n\n"
"Unscramble the next piece of the scrambled text and return what it\n"
"gives.  An escape byte or a 0x0A at the end of data is held until the\n"
"next call shows what it is.  ValueError after finish().");

PyDoc_STRVAR(unscrambler_finish_doc,
"finish()\n--\n\n"
"End the scrambled text and return its last bytes (a byte held back at\n"
"the end gives nothing, so this is b'').  After it, update() and\n"
"finish() raise ValueError.");

PyDoc_STRVAR(crlf_doc, "Whether the plain side is in DOS text mode (crlf=True).");
PyDoc_STRVAR(finished_doc, "Whether finish() has been called.");

static PyMethodDef scrambler_methods[] = {
    {"update", (PyCFunction)coder_update, METH_O, scrambler_update_doc},
    {"finish", (PyCFunction)coder_finish, METH_NOARGS, scrambler_finish_doc},
    {NULL, NULL, 0, NULL},
};

static PyMethodDef unscrambler_methods[] = {
    {"update", (PyCFunction)coder_update, METH_O, unscrambler_update_doc},
    {"finish", (PyCFunction)coder_finish, METH_NOARGS, unscrambler_finish_doc},
    {NULL, NULL, 0, NULL},
};

/* The NULL setters make both attributes read-only. */
static PyGetSetDef coder_getset[] = {
    {"crlf", (getter)coder_get_crlf, NULL, crlf_doc, NULL},
    {"finished", (getter)coder_get_finished, NULL, finished_doc, NULL},
    {NULL, NULL, NULL, NULL, NULL},
};

PyDoc_STRVAR(scrambler_doc,
"Scrambler(*, crlf=False)\n--\n\n"
"Scrambles one text given in pieces: update() for each piece, then\n"
"finish() once.  The bytes are those of scramble() on the whole text,\n"
"however it is split.  crlf as for scramble().");

PyDoc_STRVAR(unscrambler_doc,
"Unscrambler(*, crlf=False)\n--\n\n"
"Unscrambles one scrambled text given in pieces: update() for each\n"
"piece, then finish() once.  The bytes are those of unscramble() on the\n"
"whole text, however it is split.  crlf as for unscramble().");

/* Scrambler and Unscrambler differ in their constructor, methods table and text; the rest is
   shared, since the calls table in each object picks the direction. */
static PyType_Slot scrambler_slots[] = {
    {Py_tp_new, scrambler_new},
    {Py_tp_dealloc, coder_dealloc},
    {Py_tp_methods, scrambler_methods},
    {Py_tp_getset, coder_getset},
    {Py_tp_doc, (void *)scrambler_doc},
    {0, NULL},
};

static PyType_Slot unscrambler_slots[] = {
    {Py_tp_new, unscrambler_new},
    {Py_tp_dealloc, coder_dealloc},
    {Py_tp_methods, unscrambler_methods},
    {Py_tp_getset, coder_getset},
    {Py_tp_doc, (void *)unscrambler_doc},
    {0, NULL},
};

/* Without Py_TPFLAGS_BASETYPE the type cannot be subclassed, and Py_TPFLAGS_IMMUTABLETYPE stops
   attributes being set on the type itself. */
static PyType_Spec scrambler_spec = {
    "scramble.Scrambler", sizeof(coder_object), 0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, scrambler_slots,
};

static PyType_Spec unscrambler_spec = {
    "scramble.Unscrambler", sizeof(coder_object), 0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, unscrambler_slots,
};

/* The functions take a third argument, kwargs, which METH_KEYWORDS makes Python pass. The cast
   through void (*)(void) quiets the warning about the differing function type. */
static PyMethodDef module_methods[] = {
    {"scramble", (PyCFunction)(void (*)(void))scramble_scramble, METH_VARARGS | METH_KEYWORDS,
     scramble_doc},
    {"unscramble", (PyCFunction)(void (*)(void))scramble_unscramble,
     METH_VARARGS | METH_KEYWORDS, unscramble_doc},
    {NULL, NULL, 0, NULL},
};

static int
module_exec(PyObject *module)
{
    PyObject *type = PyType_FromModuleAndSpec(module, &scrambler_spec, NULL);
    /* If the type could not be made, type is NULL and this call returns -1 with that error kept,
       so one test covers both failures. That is also why the release below is Py_XDECREF. */
    if (PyModule_AddObjectRef(module, "Scrambler", type) < 0) {
        Py_XDECREF(type);
        return -1;
    }
    /* PyModule_AddObjectRef took a reference of its own, so the one from the creation is dropped. */
    Py_DECREF(type);
    type = PyType_FromModuleAndSpec(module, &unscrambler_spec, NULL);
    if (PyModule_AddObjectRef(module, "Unscrambler", type) < 0) {
        Py_XDECREF(type);
        return -1;
    }
    Py_DECREF(type);
    if (PyModule_AddStringConstant(module, "library_version", scramble_version()) < 0)
        return -1;
    return 0;
}

static PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, module_exec},
    {0, NULL},
};

/* The 0 is the size of the per-module state: none is kept, and each module object gets its own
   types from module_exec. */
static struct PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "scramble._scramble", module_doc, 0, module_methods, module_slots,
    NULL, NULL, NULL,
};

PyMODINIT_FUNC
PyInit__scramble(void)
{
    /* Returns the definition, not a finished module: the import system creates the module from it
       and then runs module_exec. */
    return PyModuleDef_Init(&module_def);
}
