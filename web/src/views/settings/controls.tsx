import type { ReactNode } from "react";

export interface SwitchProps {
  checked: boolean;
  label: string;
  disabled?: boolean;
  onToggle: () => void;
}

/** A button with the switch role that reports its state; the label names it for assistive technology. */
export function Switch({ checked, label, disabled, onToggle }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      className="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      onClick={onToggle}
    />
  );
}

export interface ChoiceGroupProps<V extends string> {
  label: string;
  value: V | null;
  choices: ReadonlyArray<{ value: V; label: string }>;
  disabled?: boolean;
  onChoose: (value: V) => void;
}

/** A segmented group: one button per choice, the current one pressed. */
export function ChoiceGroup<V extends string>({ label, value, choices, disabled, onChoose }: ChoiceGroupProps<V>) {
  return (
    <div className="segmented" role="group" aria-label={label}>
      {choices.map((choice) => (
        <button
          key={choice.value}
          type="button"
          aria-pressed={choice.value === value}
          disabled={disabled}
          onClick={() => onChoose(choice.value)}
        >
          {choice.label}
        </button>
      ))}
    </div>
  );
}

export function SettingGroup({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="setting-group">
      <h3 className="setting-group-title">{title}</h3>
      <div className="setting-group-rows">{children}</div>
    </section>
  );
}

export interface SettingRowProps {
  title: ReactNode;
  detail?: ReactNode;
  children?: ReactNode;
  /** Drawn under the row, across its whole width. */
  below?: ReactNode;
  name?: string;
}

/** A label, a short explanation and the row's controls at its right. */
export function SettingRow({ title, detail, children, below, name }: SettingRowProps) {
  return (
    <div className="setting-row" data-row={name}>
      <div className="setting-row-main">
        <div className="setting-row-text">
          <div className="setting-row-title">{title}</div>
          {detail !== undefined && <div className="setting-row-detail">{detail}</div>}
        </div>
        {children !== undefined && <div className="setting-row-controls">{children}</div>}
      </div>
      {below}
    </div>
  );
}
