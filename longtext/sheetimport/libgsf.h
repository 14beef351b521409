// libgsf functions, loaded when the first Excel file is read.
#pragma once
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile-zip.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>

#include "platform/lazylibrary.h"

// libgsf (with GObject below it), loaded when the first Excel file is read.
#define PARTLIST_LIBGSF_FUNCTIONS(X) X(g_ascii_strcasecmp) X(g_object_unref) X(g_type_check_instance_is_a) \
    X(gsf_infile_child_by_aname) X(gsf_infile_child_by_index) X(gsf_infile_child_by_name) X(gsf_infile_get_type) \
    X(gsf_infile_msole_new) X(gsf_infile_name_by_index) X(gsf_infile_num_children) X(gsf_infile_zip_new) \
    X(gsf_input_read) X(gsf_input_seek) X(gsf_input_size) X(gsf_input_stdio_new)
struct TLibGsf {
    PARTLIST_LIBGSF_FUNCTIONS(PARTLIST_LAZY_MEMBER)
};

// The table; ESheetImport (NoLibrary) when libgsf is not installed.
const TLibGsf& LibGsf();

// Owns one reference of a GObject of libgsf.
template <typename T>
struct GObjectPtr {
    T* p = nullptr;
    GObjectPtr() = default;
    explicit GObjectPtr(T* q) : p(q) {}
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    ~GObjectPtr()
    {
        if (p)
            LibGsf().g_object_unref(p);
    }
};
