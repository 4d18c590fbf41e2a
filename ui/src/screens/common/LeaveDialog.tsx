// The question an editor asks before it closes over changes its autosave
// could not store.
import { defineTexts, useTexts } from '../../i18n/texts';
import { ConfirmDialog } from '../../shell/ConfirmDialog';

const LEAVE_TEXTS = defineTexts({
  en: {
    leaveIncomplete: 'Your latest changes cannot be saved until the marked fields are complete. Leave and lose them?',
    leaveFailed: 'Your latest changes could not be saved: {reason} Leave and lose them?',
    leave: 'Leave',
    stay: 'Stay',
  },
  'zh-CN': {
    leaveIncomplete: '在补全标出的字段之前，最新更改无法保存。离开并放弃这些更改？',
    leaveFailed: '最新更改未能保存：{reason} 离开并放弃这些更改？',
    leave: '离开',
    stay: '留下',
  },
  'ms-MY': {
    leaveIncomplete: 'Perubahan terkini tidak dapat disimpan sehingga medan yang ditanda lengkap. Tinggalkan dan hilangkannya?',
    leaveFailed: 'Perubahan terkini tidak dapat disimpan: {reason} Tinggalkan dan hilangkannya?',
    leave: 'Tinggalkan',
    stay: 'Kekal',
  },
});

export interface LeaveDialogProps {
  /** "Leave this document?" */
  title: string;
  /** Why the changes could not be saved; null while marked fields are incomplete. */
  reason: string | null;
  onStay: () => void;
  onLeave: () => void;
}

/** Asks whether to leave and lose the changes that could not be saved, or to stay. */
export function LeaveDialog({ title, reason, onStay, onLeave }: LeaveDialogProps) {
  const own = useTexts(LEAVE_TEXTS);
  return (
    <ConfirmDialog
      title={title}
      message={reason === null ? own('leaveIncomplete') : own('leaveFailed', { reason })}
      confirmLabel={own('leave')}
      cancelLabel={own('stay')}
      onCancel={onStay}
      onConfirm={onLeave}
    />
  );
}
