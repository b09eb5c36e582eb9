#include "platform/gtk_file_dialog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/gtk_start.h"
#include "tests/support/temp_dir.h"

// Last: Xlib's macros (None, Bool, Status) clash with GoogleTest's names.
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/Xutil.h>

// These tests show real dialogs; tests/platform/run_under_xvfb.sh runs them
// on a virtual display of their own (CTest case platform_gtk_dialogs).

namespace {

using vesh::test::TempDir;

GtkWindow* visibleToplevel(GType type) {
    GtkWindow* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* item = all; item; item = item->next) {
        GtkWidget* widget = GTK_WIDGET(item->data);
        if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type) && gtk_widget_get_visible(widget)) found = GTK_WINDOW(widget);
    }
    g_list_free(all);
    return found;
}

GtkFileChooser* chooser() {
    GtkWindow* w = visibleToplevel(GTK_TYPE_FILE_CHOOSER_DIALOG);
    return w ? GTK_FILE_CHOOSER(w) : nullptr;
}

// Steps run one per GTK timeout tick while the dialog's own loop runs; a
// step that returns false is tried again on the next tick. After 10 s every
// open dialog is cancelled so a stuck test fails instead of hanging.
class Driver {
public:
    using Step = std::function<bool()>;
    explicit Driver(std::deque<Step> steps) : steps_(std::move(steps)) {
        source_ = g_timeout_add(40, &Driver::tick, this);
    }
    ~Driver() { g_source_remove(source_); }
    bool finished() const { return steps_.empty(); }

private:
    static gboolean tick(gpointer self) {
        auto& d = *static_cast<Driver*>(self);
        if (++d.ticks_ > 250) {
            for (GType t : {GTK_TYPE_MESSAGE_DIALOG, GTK_TYPE_FILE_CHOOSER_DIALOG})
                if (GtkWindow* w = visibleToplevel(t)) gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
            return G_SOURCE_CONTINUE;
        }
        if (!d.steps_.empty() && d.steps_.front()()) d.steps_.pop_front();
        return G_SOURCE_CONTINUE;
    }
    std::deque<Step> steps_;
    guint source_ = 0;
    int ticks_ = 0;
};

Driver::Step respond(GType type, int response) {
    return [type, response] {
        GtkWindow* w = visibleToplevel(type);
        if (!w) return false;
        gtk_dialog_response(GTK_DIALOG(w), response);
        return true;
    };
}

// The chooser, once its start folder is set up; null before.
GtkFileChooser* readyChooser() {
    GtkFileChooser* c = chooser();
    if (!c) return nullptr;
    gchar* current = gtk_file_chooser_get_current_folder(c);
    const bool ready = current != nullptr;
    g_free(current);
    return ready ? c : nullptr;
}

Driver::Step typeName(const char* name) {
    return [name] {
        GtkFileChooser* c = readyChooser();
        if (!c) return false;
        gtk_file_chooser_set_current_name(c, name);
        gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_ACCEPT);
        return true;
    };
}

// The chooser's list of files: the tree view inside it.
GtkTreeView* fileList(GtkWidget* widget) {
    if (GTK_IS_TREE_VIEW(widget)) return GTK_TREE_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkTreeView* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child && !found; child = child->next) found = fileList(GTK_WIDGET(child->data));
    g_list_free(children);
    return found;
}

class GtkFileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("VESH_XVFB"))
            GTEST_SKIP() << "shows real dialogs: runs under xvfb-run in the CTest case platform_gtk_dialogs";
        ASSERT_TRUE(vesh::platform::startGtk()) << "no display";
    }

    vesh::platform::FileDialogRequest saveRequest() const {
        vesh::platform::FileDialogRequest r;
        r.title = "Export captures and IRs";
        r.startFolder = dir_.path().string();
        r.fileType = {"Library zip (*.zip)", "*.zip"};
        r.save = true;
        r.proposedName = "OlvarenVesh library.zip";
        r.defaultExtension = "zip";
        return r;
    }

    std::vector<std::string> run(const vesh::platform::FileDialogRequest& r, std::deque<Driver::Step> steps) {
        Driver driver(std::move(steps));
        auto result = vesh::platform::gtkFileDialog().answer(r);
        EXPECT_TRUE(driver.finished());
        return result;
    }

    TempDir dir_;
};

TEST_F(GtkFileDialog, SaveShowsTheRequestAndAppendsTheDefaultExtension) {
    std::vector<std::string> filters;
    std::string folder, title, proposed;
    auto inspect = [&] {
        GtkFileChooser* c = readyChooser();
        if (!c) return false;
        GSList* list = gtk_file_chooser_list_filters(c);
        for (GSList* f = list; f; f = f->next) filters.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
        g_slist_free(list);
        gchar* current = gtk_file_chooser_get_current_folder(c);
        folder = current ? current : "";
        g_free(current);
        title = gtk_window_get_title(GTK_WINDOW(c));
        gchar* name = gtk_file_chooser_get_current_name(c);
        proposed = name ? name : "";
        g_free(name);
        return true;
    };
    const auto result = run(saveRequest(), {inspect, typeName("x")});
    EXPECT_EQ(result, std::vector<std::string>{(dir_.path() / "x.zip").string()});
    EXPECT_EQ(filters, (std::vector<std::string>{"Library zip (*.zip)", "All files (*.*)"}));
    EXPECT_EQ(folder, dir_.path().string());
    EXPECT_EQ(title, "Export captures and IRs");
    EXPECT_EQ(proposed, "OlvarenVesh library.zip");
}

TEST_F(GtkFileDialog, SaveOverAnExistingFileAsksFirst) {
    dir_.write("taken.zip", "old");
    struct Case {
        const char* typed;
        int answer;  // to the question
        bool saved;
    };
    const Case cases[] = {{"taken", GTK_RESPONSE_ACCEPT, true},
                          {"taken.zip", GTK_RESPONSE_ACCEPT, true},
                          {"taken", GTK_RESPONSE_CANCEL, false}};
    for (const auto& c : cases) {
        std::string question;
        auto readQuestion = [&] {
            GtkWindow* w = visibleToplevel(GTK_TYPE_MESSAGE_DIALOG);
            if (!w) return false;
            gchar* text = nullptr;
            g_object_get(w, "text", &text, nullptr);
            question = text ? text : "";
            g_free(text);
            return true;
        };
        std::deque<Driver::Step> steps{typeName(c.typed), readQuestion,
                                       respond(GTK_TYPE_MESSAGE_DIALOG, c.answer)};
        // Declining the question leaves the chooser open; the user then cancels it.
        if (!c.saved) steps.push_back(respond(GTK_TYPE_FILE_CHOOSER_DIALOG, GTK_RESPONSE_CANCEL));
        const auto result = run(saveRequest(), steps);
        EXPECT_EQ(question, "A file named \"taken.zip\" already exists. Replace it?") << c.typed;
        EXPECT_EQ(result, c.saved ? std::vector<std::string>{(dir_.path() / "taken.zip").string()}
                                  : std::vector<std::string>{})
            << c.typed;
    }
}

TEST_F(GtkFileDialog, OpenWithMultipleSelectionReturnsBothInOrder) {
    const auto a = dir_.write("a.nam", "a"), b = dir_.write("b.nam", "b");
    vesh::platform::FileDialogRequest r;
    r.title = "Import TONE3000 downloads (.nam, .wav, .zip)";
    r.startFolder = a.string();  // a file: its folder is used
    r.fileType = {"NAM captures, IRs and zips (*.nam; *.wav; *.zip)", "*.nam;*.wav;*.zip"};
    r.multiple = true;
    std::string folder;
    // Selecting waits for the folder's listing, so it is repeated until it holds.
    auto select = [&] {
        GtkFileChooser* c = readyChooser();
        if (!c) return false;
        gchar* current = gtk_file_chooser_get_current_folder(c);
        folder = current;
        g_free(current);
        // The user picks a, then b with Ctrl held, in the file list.
        if (GtkTreeView* view = fileList(GTK_WIDGET(c))) {
            GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
            gtk_tree_selection_unselect_all(selection);
            for (const auto* file : {&a, &b}) {
                GtkTreeModel* model = gtk_tree_view_get_model(view);
                int fileColumn = -1;
                for (int i = 0; model && i < gtk_tree_model_get_n_columns(model) && fileColumn < 0; ++i)
                    if (gtk_tree_model_get_column_type(model, i) == G_TYPE_FILE) fileColumn = i;
                if (fileColumn < 0) return false;
                GtkTreeIter iter;
                for (bool more = model && gtk_tree_model_get_iter_first(model, &iter); more;
                     more = gtk_tree_model_iter_next(model, &iter)) {
                    GFile* row = nullptr;
                    gtk_tree_model_get(model, &iter, fileColumn, &row, -1);
                    gchar* path = (row && G_IS_FILE(row)) ? g_file_get_path(row) : nullptr;
                    if (path && file->string() == path) gtk_tree_selection_select_iter(selection, &iter);
                    g_free(path);
                    if (row) g_object_unref(row);
                }
            }
        }
        GSList* list = gtk_file_chooser_get_filenames(c);
        const bool two = g_slist_length(list) == 2;
        g_slist_free_full(list, g_free);
        return two;
    };
    const auto result = run(r, {select, respond(GTK_TYPE_FILE_CHOOSER_DIALOG, GTK_RESPONSE_ACCEPT)});
    EXPECT_EQ(result, (std::vector<std::string>{a.string(), b.string()}));
    EXPECT_EQ(folder, dir_.path().string());
}

TEST_F(GtkFileDialog, CancelGivesNoPath) {
    for (int response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_DELETE_EVENT}) {
        EXPECT_TRUE(run(saveRequest(), {respond(GTK_TYPE_FILE_CHOOSER_DIALOG, response)}).empty());
    }
}

TEST_F(GtkFileDialog, TransientForTheOwnersX11Window) {
    GtkWidget* ownerWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_realize(ownerWindow);
    const Window ownerXid = gdk_x11_window_get_xid(gtk_widget_get_window(ownerWindow));
    auto r = saveRequest();
    r.owner = {vesh::platform::kX11WindowPlatformType, reinterpret_cast<void*>(static_cast<std::uintptr_t>(ownerXid))};
    Window parent = 0;
    bool modal = false;
    auto inspect = [&] {
        GtkFileChooser* c = chooser();
        if (!c) return false;
        GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(c));
        XGetTransientForHint(GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdkWindow)), gdk_x11_window_get_xid(gdkWindow),
                             &parent);
        modal = gtk_window_get_modal(GTK_WINDOW(c));
        return true;
    };
    run(r, {inspect, respond(GTK_TYPE_FILE_CHOOSER_DIALOG, GTK_RESPONSE_CANCEL)});
    EXPECT_EQ(parent, ownerXid);
    EXPECT_TRUE(modal);
    gtk_widget_destroy(ownerWindow);
}

}  // namespace
