#!/usr/bin/env python3
"""Writes the side panel's markup, data/UI/LX_SidePanel.xml: the navigator's place, the Style and
Custom tabs, the style grid with its apply-to-all button, and the custom panel's scroll panel with the
three effect groups and every slider sub-panel. The makeup group keeps an empty region per makeup
sub-panel between its "sub-panel N" comments; the makeup sub-panels' markup goes there.

Run from the repository root:  python3 tools/sidepanel/make_sidepanel_markup.py
"""
import os
import sys

FONT = 'FontFamily="Liberation Sans"'
TEXT = "#FFE8E8EA"
TEXT2 = "#FFA3A6AD"
PANEL = "#FF2A2C31"
CONTROL = "#FF3A3D44"
HOVER = "#FF454952"
LINE = "#FF3F424A"
ACCENT = "#FF4D8DFF"
WINDOW = "#FF1F2024"


def switch(name, indent, dock="Right", tip=""):
    """An on/off check box drawn with the skin's check images."""
    p = " " * indent
    tips = f' Tips="{tip}"' if tip else ""
    return (f'{p}<CheckBox id="{name}" DockPanel.Dock="{dock}" Width="28" Height="28"{tips}>\n'
            f'{p}  <CheckBox.Template>\n'
            f'{p}    <ControlTemplate>\n'
            f'{p}      <ControlTemplate.Triggers>\n'
            f'{p}        <Trigger Property="IsChecked" Value="true"><Setter TargetName="on" Property="Visible" Value="true"/>'
            f'<Setter TargetName="off" Property="Visible" Value="false"/></Trigger>\n'
            f'{p}      </ControlTemplate.Triggers>\n'
            f'{p}      <ContentPresenter>\n'
            f'{p}        <Image id="off" File="Skin/Normal/Image/check_off.png" Width="16" Height="16" Stretch="None"\n'
            f'{p}               HorizontalAlignment="Center" VerticalAlignment="Center"/>\n'
            f'{p}        <Image id="on" File="Skin/Normal/Image/check_on.png" Width="16" Height="16" Stretch="None"\n'
            f'{p}               HorizontalAlignment="Center" VerticalAlignment="Center" Visible="false"/>\n'
            f'{p}      </ContentPresenter>\n'
            f'{p}    </ControlTemplate>\n'
            f'{p}  </CheckBox.Template>\n'
            f'{p}</CheckBox>\n')


def expander(name, label, indent, size=13, bold=False):
    """A check box that folds a section: its label, with a lighter ground while open."""
    p = " " * indent
    weight = ' FontWeight="Bold"' if bold else ""
    return (f'{p}<CheckBox id="{name}" Height="28">\n'
            f'{p}  <CheckBox.Template>\n'
            f'{p}    <ControlTemplate>\n'
            f'{p}      <ControlTemplate.Triggers>\n'
            f'{p}        <Trigger Property="IsChecked" Value="true"><Setter TargetName="open" Property="Visible" Value="true"/>'
            f'<Setter TargetName="shut" Property="Visible" Value="false"/></Trigger>\n'
            f'{p}      </ControlTemplate.Triggers>\n'
            f'{p}      <ContentPresenter>\n'
            f'{p}        <TextBlock id="shut" Text="+" {FONT} FontSize="{size}" Foreground="{TEXT2}" Width="14"\n'
            f'{p}                   HorizontalAlignment="Head" VerticalAlignment="Center"/>\n'
            f'{p}        <TextBlock id="open" Text="-" {FONT} FontSize="{size}" Foreground="{ACCENT}" Width="14"\n'
            f'{p}                   HorizontalAlignment="Head" VerticalAlignment="Center" Visible="false"/>\n'
            f'{p}        <TextBlock Text="{label}" {FONT} FontSize="{size}"{weight} Foreground="{TEXT}" Margin="16,0,0,0"\n'
            f'{p}                   HorizontalAlignment="Head" VerticalAlignment="Center"/>\n'
            f'{p}      </ContentPresenter>\n'
            f'{p}    </ControlTemplate>\n'
            f'{p}  </CheckBox.Template>\n'
            f'{p}</CheckBox>\n')


def preset(name, label, indent):
    """A preset button (low, medium, high): a check box in the accent colour while chosen."""
    p = " " * indent
    return (f'{p}<CheckBox id="{name}" DockPanel.Dock="Left" Width="64" Height="24" Margin="0,0,8,0">\n'
            f'{p}  <CheckBox.Template>\n'
            f'{p}    <ControlTemplate>\n'
            f'{p}      <ControlTemplate.Triggers>\n'
            f'{p}        <Trigger Property="IsChecked" Value="true"><Setter TargetName="ground" Property="BkColor" Value="{ACCENT}"/></Trigger>\n'
            f'{p}        <Trigger Property="IsMouseOver" Value="true"><Setter TargetName="edge" Property="BkColor" Value="{HOVER}"/></Trigger>\n'
            f'{p}      </ControlTemplate.Triggers>\n'
            f'{p}      <ContentPresenter id="edge" BkColor="{CONTROL}">\n'
            f'{p}        <ContentPresenter id="ground" BkColor="{CONTROL}" Margin="1,1,1,1"/>\n'
            f'{p}        <TextBlock Text="{label}" {FONT} FontSize="11" Foreground="{TEXT}" HorizontalAlignment="Center"\n'
            f'{p}                   VerticalAlignment="Center"/>\n'
            f'{p}      </ContentPresenter>\n'
            f'{p}    </ControlTemplate>\n'
            f'{p}  </CheckBox.Template>\n'
            f'{p}</CheckBox>\n')


def slider(name, indent, dock="Left", width=None):
    """An intensity slider 0-100: a filled part, the knob and the rest of the track."""
    p = " " * indent
    w = f' Width="{width}"' if width else ""
    return (f'{p}<ScrollBar id="{name}" DockPanel.Dock="{dock}"{w} Height="20" VerticalAlignment="Center"\n'
            f'{p}           Minimum="0" Maximum="100" ViewportSize="0" SmallChange="1" LargeChange="10"\n'
            f'{p}           IsMoveToPointEnabled="1" LayoutMethod="Horizontal">\n'
            f'{p}  <Button id="pageul" Height="4" BkColor="{ACCENT}" VerticalAlignment="Center"/>\n'
            f'{p}  <Button id="thumb" Width="12" Height="16" BkColor="{TEXT}" VerticalAlignment="Center"/>\n'
            f'{p}  <Button id="pagedr" Height="4" BkColor="{CONTROL}" VerticalAlignment="Center"/>\n'
            f'{p}</ScrollBar>\n')


def number_box(name, indent):
    p = " " * indent
    return (f'{p}<Edit2 id="{name}" DockPanel.Dock="Right" Width="44" Height="24" Margin="8,0,0,0" VerticalAlignment="Center"\n'
            f'{p}       {FONT} FontSize="11" BkColor="{CONTROL}" Focusable="true">\n'
            f'{p}  <EditPresenter TextFore="{TEXT}" TextBack="{CONTROL}" SelectFore="#FFFFFFFF" SelectBack="{ACCENT}"/>\n'
            f'{p}</Edit2>\n')


def slider_panel(number, label, names, indent):
    """One slider sub-panel: the header (expander, on/off), then the slider with its number box and
    the presets, shown while expanded."""
    expand, onoff, content, scroll, num, low, mid, high = names
    p = " " * indent
    out = f'{p}<!-- sub-panel {number} -->\n'
    out += f'{p}<DockPanel DockPanel.Dock="Top" LastChildFill="false" Margin="0,0,0,4">\n'
    out += f'{p}  <DockPanel DockPanel.Dock="Top" Height="28" LastChildFill="true">\n'
    out += switch(onoff, indent + 4, tip="Switch the effect on or off")
    out += expander(expand, label, indent + 4)
    out += f'{p}  </DockPanel>\n'
    out += f'{p}  <DockPanel id="{content}" DockPanel.Dock="Top" Height="64" Visible="false" LastChildFill="false" Margin="16,0,0,0">\n'
    out += f'{p}    <DockPanel DockPanel.Dock="Top" Height="28" LastChildFill="true">\n'
    out += number_box(num, indent + 6)
    out += slider(scroll, indent + 6)
    out += f'{p}    </DockPanel>\n'
    out += f'{p}    <DockPanel DockPanel.Dock="Top" Height="24" Margin="0,4,0,0" LastChildFill="false">\n'
    out += preset(low, "Low", indent + 6)
    out += preset(mid, "Medium", indent + 6)
    out += preset(high, "High", indent + 6)
    out += f'{p}    </DockPanel>\n'
    out += f'{p}  </DockPanel>\n'
    out += f'{p}</DockPanel>\n'
    out += f'{p}<!-- end sub-panel {number} -->\n'
    return out


def onoff_panel(number, label, name, indent):
    p = " " * indent
    return (f'{p}<!-- sub-panel {number} -->\n'
            f'{p}<DockPanel DockPanel.Dock="Top" Height="28" LastChildFill="true" Margin="0,0,0,4">\n'
            + switch(name, indent + 2, tip="Switch the effect on or off") +
            f'{p}  <TextBlock Text="{label}" {FONT} FontSize="13" Foreground="{TEXT}" Margin="16,0,0,0"\n'
            f'{p}             HorizontalAlignment="Head" VerticalAlignment="Center"/>\n'
            f'{p}</DockPanel>\n'
            f'{p}<!-- end sub-panel {number} -->\n')


def skin_tone_panel(indent):
    """Skin tone: the slider panel frame without presets, and the colour selector's place."""
    p = " " * indent
    out = f'{p}<!-- sub-panel 10 -->\n'
    out += f'{p}<DockPanel DockPanel.Dock="Top" LastChildFill="false" Margin="0,0,0,4">\n'
    out += f'{p}  <DockPanel DockPanel.Dock="Top" Height="28" LastChildFill="true">\n'
    out += switch("Chk_ChangeSTOnOff", indent + 4, tip="Switch the effect on or off")
    out += expander("Chk_ChangeSTOpen", "Skin tone", indent + 4)
    out += f'{p}  </DockPanel>\n'
    out += f'{p}  <DockPanel id="Dpl_ChangeST" DockPanel.Dock="Top" Visible="false" LastChildFill="false" Margin="16,0,0,0">\n'
    out += f'{p}    <DockPanel DockPanel.Dock="Top" Height="28" LastChildFill="true">\n'
    out += number_box("Edt_STNum", indent + 6)
    out += slider("Scr_ST", indent + 6)
    out += f'{p}    </DockPanel>\n'
    out += f'{p}    <DockPanel id="Dpl_ChangeSTColorPie" DockPanel.Dock="Top" Margin="0,4,0,0" LastChildFill="false" Visible="false"/>\n'
    out += f'{p}  </DockPanel>\n'
    out += f'{p}</DockPanel>\n'
    out += f'{p}<!-- end sub-panel 10 -->\n'
    return out


def region(number, indent):
    p = " " * indent
    return f'{p}<!-- sub-panel {number} -->\n{p}<!-- end sub-panel {number} -->\n'


def group(open_name, onoff_name, body_name, label, body, indent, extra=""):
    p = " " * indent
    out = f'{p}<DockPanel DockPanel.Dock="Top" Height="36" LastChildFill="true" BkColor="{CONTROL}" Margin="0,0,0,1">\n'
    out += switch(onoff_name, indent + 2, tip="Switch the whole group on or off")
    out += extra
    out += expander(open_name, label, indent + 2, size=13, bold=True).replace('Height="28"', 'Height="36" Margin="8,0,0,0"', 1)
    out += f'{p}</DockPanel>\n'
    out += f'{p}<DockPanel id="{body_name}" DockPanel.Dock="Top" LastChildFill="false" Margin="12,8,12,8">\n'
    out += body
    out += f'{p}</DockPanel>\n'
    return out


def small_button(name, label, indent, dock="Right", width=96):
    p = " " * indent
    return (f'{p}<Button id="{name}" DockPanel.Dock="{dock}" Content="{label}" Width="{width}" Height="24"\n'
            f'{p}        VerticalAlignment="Center" Margin="0,0,4,0" {FONT} FontSize="11" Foreground="{TEXT}"\n'
            f'{p}        BkColor="{HOVER}"/>\n')


def slider_names(prefix):
    return [f"Chk_{prefix}Open", f"Chk_{prefix}OnOff", f"Dpl_{prefix}", f"Scr_{prefix}", f"Edt_{prefix}Num",
            f"Chk_{prefix}L", f"Chk_{prefix}M", f"Chk_{prefix}H"]


def content(indent):
    i = indent + 2
    skin = (slider_panel(0, "Soften skin", slider_names("SS"), i)
            + slider_panel(9, "Brighten skin", ["Chk_BrightenSkinTOpen", "Chk_BrightenSkinOnOff", "Dpl_BrightenSkin",
                                                "Scr_BS", "Edt_BSNum", "Chk_BSL", "Chk_BSM", "Chk_BSH"], i)
            + skin_tone_panel(i))
    cleanup = (slider_panel(1, "Remove shine", slider_names("RS"), i)
               + region(11, i)
               + onoff_panel(5, "Remove dark circles", "Chk_RCOnOff", i)
               + slider_panel(3, "Brighten eyes", slider_names("BE"), i)
               + slider_panel(4, "Enlarge eyes", slider_names("EE"), i)
               + slider_panel(8, "Whiten teeth", slider_names("WT"), i)
               + slider_panel(7, "Deepen smile", slider_names("DS"), i)
               + slider_panel(2, "Slim face", slider_names("SF"), i)
               + slider_panel(13, "Lift cheeks", ["Chk_LifeCheek", "Chk_LifeCheektRI", "Pan_ShowhideLC", "Scr_IntenLC",
                                                  "Edt_LCName", "Chk_LCL", "Chk_LCM", "Chk_LCH"], i)
               + slider_panel(6, "Enhance nose", slider_names("EN"), i))
    makeup = "".join(region(n, i) for n in (20, 12, 18, 14, 17, 19, 15, 16))
    out = group("Chk_SCOpen", "Chk_SCOnOff", "Dpl_SkinClear", "Skin", skin, indent,
                small_button("Btn_AdjustSA", "Skin area...", indent + 2))
    out += group("Chk_CleanupOpen", "Chk_CleanupOnOff", "Dpl_CleanUp", "Clean-up and shape", cleanup, indent,
                 small_button("Btn_BlemishR", "Blemishes", indent + 2))
    out += group("Chk_MakeupOpen", "Chk_MakeupOnOff", "Dpl_Makeup", "Makeup", makeup, indent)
    return out


def tab(name, label, indent):
    p = " " * indent
    return (f'{p}<CheckBox id="{name}" DockPanel.Dock="Left" Width="160" Height="36" Visible="false">\n'
            f'{p}  <CheckBox.Template>\n'
            f'{p}    <ControlTemplate>\n'
            f'{p}      <ControlTemplate.Triggers>\n'
            f'{p}        <Trigger Property="IsChecked" Value="true"><Setter TargetName="bar" Property="Visible" Value="true"/>'
            f'<Setter TargetName="ground" Property="BkColor" Value="{PANEL}"/></Trigger>\n'
            f'{p}        <Trigger Property="IsMouseOver" Value="true"><Setter TargetName="ground" Property="BkColor" Value="{HOVER}"/></Trigger>\n'
            f'{p}      </ControlTemplate.Triggers>\n'
            f'{p}      <ContentPresenter id="ground" BkColor="{WINDOW}">\n'
            f'{p}        <TextBlock Text="{label}" {FONT} FontSize="13" FontWeight="Bold" Foreground="{TEXT}"\n'
            f'{p}                   HorizontalAlignment="Center" VerticalAlignment="Center"/>\n'
            f'{p}        <ContentPresenter id="bar" BkColor="{ACCENT}" Height="2" VerticalAlignment="Tail" Visible="false"/>\n'
            f'{p}      </ContentPresenter>\n'
            f'{p}    </ControlTemplate>\n'
            f'{p}  </CheckBox.Template>\n'
            f'{p}</CheckBox>\n')


def style_grid(indent):
    """The grouped style grid: a title per group (fold box, name, add button, empty note) and an item
    per style (thumbnail, name as the preview toggle, info and delete buttons, selected mark)."""
    p = " " * indent
    return f'''{p}<MultiTemplateGrid id="MTG_Style" ItemTemplate="styleItem" TitleTemplate="styleTitle" GroupTemplate="styleBand"
{p}                   ItemWidth="148" ItemHeight="132" TitleBarSize="32" MultiSelect="false" Margin="8,8,4,8"/>
'''


def resources(indent):
    p = " " * indent
    return f'''{p}<OverlayPanel.Resources>
{p}  <DataTemplate Key="styleBand"><Separator/></DataTemplate>
{p}  <DataTemplate Key="styleTitle">
{p}    <DockPanel Height="32" LastChildFill="true" BkColor="{PANEL}">
{p}      <Button id="Btn_Add" DockPanel.Dock="Right" Width="24" Height="24" Content="+" {FONT} FontSize="13"
{p}              Foreground="{TEXT}" BkColor="{CONTROL}" VerticalAlignment="Center" Margin="0,0,8,0" Visible="false"
{p}              Tips="Save the current settings as a style"/>
{p}      <CheckBox id="Chk_Expand" DockPanel.Dock="Left" Width="20" Height="32">
{p}        <CheckBox.Template>
{p}          <ControlTemplate>
{p}            <ControlTemplate.Triggers>
{p}              <Trigger Property="IsChecked" Value="true"><Setter TargetName="open" Property="Visible" Value="true"/><Setter TargetName="shut" Property="Visible" Value="false"/></Trigger>
{p}            </ControlTemplate.Triggers>
{p}            <ContentPresenter>
{p}              <TextBlock id="shut" Text="+" {FONT} FontSize="13" Foreground="{TEXT2}" HorizontalAlignment="Center" VerticalAlignment="Center"/>
{p}              <TextBlock id="open" Text="-" {FONT} FontSize="13" Foreground="{ACCENT}" HorizontalAlignment="Center" VerticalAlignment="Center" Visible="false"/>
{p}            </ContentPresenter>
{p}          </ControlTemplate>
{p}        </CheckBox.Template>
{p}      </CheckBox>
{p}      <DockPanel LastChildFill="true">
{p}        <TextBlock id="Txt_Title" DockPanel.Dock="Left" {FONT} FontSize="13" FontWeight="Bold" Foreground="{TEXT}"
{p}                   VerticalAlignment="Center" HorizontalAlignment="Head"/>
{p}        <Panel id="Pan_GroupS" Visible="false">
{p}          <TextBlock Text="No styles yet" {FONT} FontSize="11" Foreground="{TEXT2}" VerticalAlignment="Center"
{p}                     HorizontalAlignment="Head" Margin="12,0,0,0"/>
{p}        </Panel>
{p}      </DockPanel>
{p}    </DockPanel>
{p}  </DataTemplate>
{p}  <DataTemplate Key="styleItem">
{p}    <OverlayPanel Width="140" Height="124" Margin="4,4,4,4">
{p}      <CheckBox id="Chk_Select" Visible="false">
{p}        <CheckBox.Template>
{p}          <ControlTemplate>
{p}            <ControlTemplate.Triggers>
{p}              <Trigger Property="IsChecked" Value="true"><Setter TargetName="mark" Property="Visible" Value="true"/></Trigger>
{p}            </ControlTemplate.Triggers>
{p}            <ContentPresenter BkColor="{CONTROL}">
{p}              <ContentPresenter id="mark" BkColor="{ACCENT}" Visible="false"/>
{p}            </ContentPresenter>
{p}          </ControlTemplate>
{p}        </CheckBox.Template>
{p}      </CheckBox>
{p}      <Image id="img_thumb" Margin="2,2,2,24" Stretch="Uniform"/>
{p}      <CheckBox id="Chk_Style" Height="22" VerticalAlignment="Tail" Margin="2,0,2,1" {FONT} FontSize="11"
{p}                Foreground="{TEXT}">
{p}        <CheckBox.Template>
{p}          <ControlTemplate>
{p}            <ControlTemplate.Triggers>
{p}              <Trigger Property="IsChecked" Value="true"><Setter TargetName="ground" Property="BkColor" Value="{ACCENT}"/></Trigger>
{p}              <Trigger Property="IsMouseOver" Value="true"><Setter TargetName="ground" Property="BkColor" Value="{HOVER}"/></Trigger>
{p}            </ControlTemplate.Triggers>
{p}            <ContentPresenter id="ground" BkColor="{PANEL}">
{p}            </ContentPresenter>
{p}          </ControlTemplate>
{p}        </CheckBox.Template>
{p}      </CheckBox>
{p}      <Button id="Btn_StyleInfo" Width="20" Height="20" Content="i" {FONT} FontSize="11" Foreground="{TEXT}"
{p}              BkColor="{CONTROL}" HorizontalAlignment="Tail" VerticalAlignment="Head" Margin="0,4,4,0" Visible="false"/>
{p}      <Button id="Btn_Delete" Width="20" Height="20" BkColor="{CONTROL}" HorizontalAlignment="Head"
{p}              VerticalAlignment="Head" Margin="4,4,0,0" Visible="false" Tips="Delete this style">
{p}        <Image File="Skin/Normal/Image/icon_close_16.png" Width="16" Height="16" Stretch="None"
{p}               HorizontalAlignment="Center" VerticalAlignment="Center"/>
{p}      </Button>
{p}    </OverlayPanel>
{p}  </DataTemplate>
{p}</OverlayPanel.Resources>
'''


def markup():
    out = '<?xml version="1.0" encoding="utf-8"?>\n'
    out += ('<!-- The side panel of the edit screen (written by tools/sidepanel/make_sidepanel_markup.py): the\n'
            '     navigator on top, the Style and Custom tabs, the style grid, and the custom panel with its three\n'
            '     effect groups in one scroll panel. The mask covers the column while the photo has no face to\n'
            '     retouch (none was found, or the photo cannot be read). -->\n')
    out += f'<OverlayPanel id="Opl_SidePanel" Width="320" BkColor="{PANEL}">\n'
    out += resources(2)
    out += f'  <DockPanel id="Dpl_SideColumn" LastChildFill="true">\n'
    out += f'    <DockPanel id="np_SidePanel" DockPanel.Dock="Top" LastChildFill="true"/>\n'
    out += f'    <DockPanel id="Dpl_Tabs" DockPanel.Dock="Top" Height="36" LastChildFill="false" BkColor="{WINDOW}">\n'
    out += tab("Chk_Style", "Style", 6)
    out += tab("Chk_Beautify", "Custom", 6)
    out += f'    </DockPanel>\n'
    out += f'    <OverlayPanel>\n'
    out += f'      <DockPanel id="Dpl_PresetStyle" Visible="false" LastChildFill="true">\n'
    out += f'        <DockPanel DockPanel.Dock="Bottom" Height="44" LastChildFill="false" BkColor="{PANEL}">\n'
    out += (f'          <Button id="Btn_StyleApplyToAll" DockPanel.Dock="Right" Content="Apply to all" Width="120" Height="28"\n'
            f'                  Margin="0,0,12,0" VerticalAlignment="Center" {FONT} FontSize="13" Foreground="#FFFFFFFF"\n'
            f'                  BkColor="{ACCENT}" Tips="Give this style to every photo of the set"/>\n')
    out += f'        </DockPanel>\n'
    out += style_grid(8)
    out += f'      </DockPanel>\n'
    out += f'      <DockPanel id="Dpl_Edit" Visible="false" LastChildFill="true">\n'
    out += f'        <DockPanel DockPanel.Dock="Bottom" Height="44" LastChildFill="false" BkColor="{PANEL}">\n'
    out += (f'          <Button id="Btn_BAddToAll" DockPanel.Dock="Right" Content="Apply to all" Width="104" Height="28"\n'
            f'                  Margin="0,0,12,0" VerticalAlignment="Center" {FONT} FontSize="13" Foreground="{TEXT}"\n'
            f'                  BkColor="{CONTROL}" Tips="Give these settings to every photo of the set"/>\n')
    out += (f'          <Button id="Btn_BSaveAsStyle" DockPanel.Dock="Right" Content="Save as style..." Width="120" Height="28"\n'
            f'                  Margin="0,0,8,0" VerticalAlignment="Center" {FONT} FontSize="13" Foreground="#FFFFFFFF"\n'
            f'                  BkColor="{ACCENT}"/>\n')
    out += f'        </DockPanel>\n'
    out += f'        <ScrollPanel id="Spn_Edit" ScrollBar="Scr_EditBar" MouseWheelScroll="1">\n'
    out += f'          <ContentPresenter>\n'
    out += f'            <SPContentPresenter Margin="0,0,10,0"/>\n'
    out += (f'            <ScrollBar id="Scr_EditBar" LayoutMethod="Vertical" Width="8" HorizontalAlignment="Tail">\n'
            f'              <Button id="thumb" Width="6" BkColor="{HOVER}"/>\n'
            f'            </ScrollBar>\n')
    out += f'          </ContentPresenter>\n'
    out += f'          <ScrollPanel.Content>\n'
    out += f'            <DockPanel id="Dpl_EditContent" LastChildFill="false">\n'
    out += content(14)
    out += f'            </DockPanel>\n'
    out += f'          </ScrollPanel.Content>\n'
    out += f'        </ScrollPanel>\n'
    out += f'      </DockPanel>\n'
    out += f'    </OverlayPanel>\n'
    out += f'  </DockPanel>\n'
    out += (f'  <Panel id="np_SideMask" BkColor="#C01F2024" Visible="false">\n'
            f'    <TextBlock Text="There is no face to retouch in this photo." {FONT} FontSize="13" Foreground="{TEXT2}"\n'
            f'               HorizontalAlignment="Center" VerticalAlignment="Center"/>\n'
            f'  </Panel>\n')
    out += '</OverlayPanel>\n'
    return out


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    path = os.path.join(root, "data", "UI", "LX_SidePanel.xml")
    with open(path, "w", encoding="utf-8") as f:
        f.write(markup())
    print(path)


if __name__ == "__main__":
    sys.exit(main())
