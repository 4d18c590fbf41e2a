import { Check, CloudUpload } from 'lucide-react';
import { useState, type ChangeEvent } from 'react';

export interface FileUploadFieldProps {
  label: string;
  /** Shown under the label while no file is chosen. */
  hint?: string;
  /** The text of the button-like part, e.g. "Choose file". */
  action: string;
  accept?: string;
  multiple?: boolean;
  disabled?: boolean;
  name?: string;
  id?: string;
  /** The chosen file's name as the caller keeps it; when left out the field remembers it itself. */
  fileName?: string | null;
  compact?: boolean;
  className?: string;
  /** Receives the change event: its target holds the files and can be cleared by the caller. */
  onChange: (event: ChangeEvent<HTMLInputElement>) => void;
}

/**
 * The one file-picking field of the screens: a label that wraps a visually
 * hidden file input, so the whole card opens the picker and the input keeps
 * its keyboard focus and its accessible name.
 */
export function FileUploadField({
  label,
  hint,
  action,
  accept,
  multiple = false,
  disabled = false,
  name,
  id,
  fileName,
  compact = false,
  className,
  onChange,
}: FileUploadFieldProps) {
  const [rememberedName, setRememberedName] = useState('');
  const shownName = fileName === undefined ? rememberedName : (fileName ?? '');
  const classes = ['file-upload', compact ? 'file-upload--compact' : '', disabled ? 'is-disabled' : '', className ?? '']
    .filter((part) => part !== '')
    .join(' ');

  const handleChange = (event: ChangeEvent<HTMLInputElement>) => {
    const files = event.target.files;
    const names = files === null ? [] : Array.from(files, (file) => file.name);
    setRememberedName(names.join(', '));
    onChange(event);
  };

  return (
    <label className={classes}>
      <input
        id={id}
        className="file-upload__input"
        type="file"
        accept={accept}
        multiple={multiple}
        disabled={disabled}
        name={name}
        onChange={handleChange}
      />
      <span className="file-upload__icon" aria-hidden="true">
        {shownName !== '' ? <Check /> : <CloudUpload />}
      </span>
      <span className="file-upload__copy">
        <strong>{label}</strong>
        <small>{shownName !== '' ? shownName : hint}</small>
      </span>
      <span className="file-upload__action" aria-hidden="true">
        {action}
      </span>
    </label>
  );
}
