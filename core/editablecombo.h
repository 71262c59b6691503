// Editable combo boxes that complete what is typed from their own lists, case aside, as a combo box
// made editable by QComboBox itself does. QComboBox gives every editable box a completer of its own
// and readies its popup list at once, which costs the main window (some fifty such boxes) a fifth
// of its construction; here one completer serves the box that has the focus, and a box readies its
// list when it first takes the focus.
#pragma once

class QComboBox;

void MakeComboEditable(QComboBox* box);
// An editable box that takes its own entries only (性别, the age unit): what is typed must begin one
// of them (the entries it begins are offered in a list), Enter adds nothing to the list, and a
// beginning left in the box on leaving it becomes the entry it begins (or nothing, when it begins
// several). Text the program sets (a stored value) is shown as it stands.
void RestrictComboToItems(QComboBox* box);
