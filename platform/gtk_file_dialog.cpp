#include "platform/gtk_file_dialog.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/gtk_start.h"

namespace vesh::platform {

namespace {

// An existing folder (links followed) is used as it is; anything else is
// replaced by its parent.
std::string startFolderOf(const std::string& start) {
    if (start.empty()) return {};
    std::error_code error;
    if (std::filesystem::is_directory(start, error)) return start;
    return std::filesystem::path(start).parent_path().string();
}

void addFilters(GtkFileChooser* chooser, const FileDialogRequest& request) {
    for (const FileType& type : offeredTypes(request)) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, type.name.c_str());
        size_t begin = 0;
        while (begin <= type.pattern.size()) {
            size_t end = type.pattern.find(';', begin);
            if (end == std::string::npos) end = type.pattern.size();
            const std::string one = type.pattern.substr(begin, end - begin);
            if (!one.empty()) gtk_file_filter_add_pattern(filter, one.c_str());
            begin = end + 1;
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

void makeTransientFor(GtkWidget* dialog, const DialogOwner& owner) {
    if (owner.platformType != kX11WindowPlatformType || !owner.window) return;
    GdkDisplay* display = gtk_widget_get_display(dialog);
    if (!GDK_IS_X11_DISPLAY(display)) return;
    const auto xid = static_cast<Window>(reinterpret_cast<std::uintptr_t>(owner.window));
    // Null when the window does not exist; the dialog then has no owner.
    GdkWindow* parent = gdk_x11_window_foreign_new_for_display(display, xid);
    if (!parent) return;
    gtk_widget_realize(dialog);
    gdk_window_set_transient_for(gtk_widget_get_window(dialog), parent);
    g_object_unref(parent);
}

bool askToReplace(GtkWindow* parent, const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    GtkWidget* ask = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                            GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                            "A file named \"%s\" already exists. Replace it?", name.c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(ask), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace", GTK_RESPONSE_ACCEPT, nullptr);
    const bool replace = gtk_dialog_run(GTK_DIALOG(ask)) == GTK_RESPONSE_ACCEPT;
    gtk_widget_destroy(ask);
    return replace;
}

// Paths in the file system's encoding; only UTF-8 ones can be answered.
void appendUtf8(std::vector<std::string>& out, const char* path) {
    if (path && g_utf8_validate(path, -1, nullptr)) out.emplace_back(path);
}

std::vector<std::string> chosenFiles(GtkFileChooser* chooser) {
    std::vector<std::string> files;
    GSList* list = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = list; item; item = item->next) appendUtf8(files, static_cast<const char*>(item->data));
    g_slist_free_full(list, g_free);
    return files;
}

std::string chosenFile(GtkFileChooser* chooser) {
    std::vector<std::string> files;
    gchar* path = gtk_file_chooser_get_filename(chooser);
    appendUtf8(files, path);
    g_free(path);
    return files.empty() ? std::string() : files.front();
}

class GtkFileDialog final : public FileDialogAnswerer {
public:
    std::vector<std::string> answer(const FileDialogRequest& request) override {
        if (!startGtk()) return {};
        const GtkFileChooserAction action = request.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
        GtkWidget* dialog = gtk_file_chooser_dialog_new(request.title.c_str(), nullptr, action, "_Cancel",
                                                        GTK_RESPONSE_CANCEL, request.save ? "_Save" : "_Open",
                                                        GTK_RESPONSE_ACCEPT, nullptr);
        if (!dialog) return {};
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
        gtk_file_chooser_set_local_only(chooser, TRUE);
        addFilters(chooser, request);
        const std::string folder = startFolderOf(request.startFolder);
        if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
        if (request.save) {
            // Asked below, after the default extension is appended.
            gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
            if (!request.proposedName.empty()) gtk_file_chooser_set_current_name(chooser, request.proposedName.c_str());
        } else {
            gtk_file_chooser_set_select_multiple(chooser, request.multiple ? TRUE : FALSE);
        }
        makeTransientFor(dialog, request.owner);

        std::vector<std::string> result;
        while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
            if (!request.save) {
                result = chosenFiles(chooser);
                break;
            }
            const std::string typed = chosenFile(chooser);
            if (typed.empty()) break;
            const std::string path = withDefaultExtension(typed, request.defaultExtension);
            std::error_code error;
            if (!std::filesystem::exists(std::filesystem::symlink_status(path, error)) ||
                askToReplace(GTK_WINDOW(dialog), path)) {
                result.push_back(path);
                break;
            }
        }
        gtk_widget_destroy(dialog);
        // Let the destroyed windows go before the caller's next step.
        while (gtk_events_pending()) gtk_main_iteration();
        return result;
    }
};

}  // namespace

FileDialogAnswerer& gtkFileDialog() {
    static GtkFileDialog dialog;
    return dialog;
}

}  // namespace vesh::platform
